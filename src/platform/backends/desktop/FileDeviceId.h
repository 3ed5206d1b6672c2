#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/DeviceIdSource.h"

namespace vorna {

// A random identifier per install: 128 bits from the system's random source as 32 lowercase hex
// characters, made on first use and kept in "<data dir>/device-id". It is never derived from the
// hardware, so it says nothing about the machine and a reinstall gets a new one.
class FileDeviceId : public DeviceIdSource {
 public:
  explicit FileDeviceId(std::filesystem::path dataDir);

  // Reads the file the first time (or makes a new identifier), then answers from memory.
  std::string DeviceId() override;

  std::filesystem::path FilePath() const;

  static std::string MakeRandomId();
  static bool IsWellFormed(std::string_view id);

 private:
  std::optional<std::string> ReadFile(bool& present) const;
  bool WriteFile(const std::string& id) const;

  std::filesystem::path dataDir_;
  std::string id_;
};

}  // namespace vorna
