#pragma once

#include <string>

#include "platform/device/DeviceIdSource.h"

namespace vorna {

// Answers one given text, for tests and headless runs.
class FixedDeviceId : public DeviceIdSource {
 public:
  explicit FixedDeviceId(std::string id);
  std::string DeviceId() override;

 private:
  std::string id_;
};

}  // namespace vorna
