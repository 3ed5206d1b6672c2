#pragma once

#include <string>

#include "platform/device/DeviceIdSource.h"

namespace vorna {

// The browser's per-install identifier: 32 hex digits from the browser's secure random source
// (crypto.getRandomValues), made on the first visit and kept in the page's persistent storage. An
// identifier that storage refuses to keep lives for the visit only.
class WebDeviceId : public DeviceIdSource {
 public:
  static constexpr const char* kKey = "vornaline/device-id";
  std::string DeviceId() override;

 private:
  std::string id_;
};

}  // namespace vorna
