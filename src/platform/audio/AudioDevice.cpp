/*
 * Defines the device interface's virtual destructor out of line, in one place.
 */
#include "platform/audio/AudioDevice.h"

namespace vorna {

AudioDevice::~AudioDevice() = default;

}  // namespace vorna
