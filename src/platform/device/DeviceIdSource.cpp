/*
 * Defines the interface's virtual destructor out of line, with default behaviour.
 */
#include "platform/device/DeviceIdSource.h"

namespace vorna {

DeviceIdSource::~DeviceIdSource() = default;

}  // namespace vorna
