#pragma once

#include <string>

namespace vorna {

// Where the game gets the device's identifier for the leaderboard.
class DeviceIdSource {
 public:
  virtual ~DeviceIdSource();
  virtual std::string DeviceId() = 0;
};

}  // namespace vorna
