/*
 * Returns the text given at construction, unchecked, on every call.
 */
#include "platform/device/FixedDeviceId.h"

#include <utility>

namespace vorna {

FixedDeviceId::FixedDeviceId(std::string id) : id_(std::move(id)) {}

std::string FixedDeviceId::DeviceId() {
  return id_;
}

}  // namespace vorna
