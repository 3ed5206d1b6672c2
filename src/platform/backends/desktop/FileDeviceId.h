#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device/DeviceIdSource.h"

namespace vorna {

// A random identifier per install: 128 bits from the system's random source as 32 lowercase hex
// characters, made on first use and kept in "<data dir>/device-id". It is never derived from the
// hardware, so it says nothing about the machine and a reinstall gets a new one. A file there that
// holds no identifier is replaced; one that cannot be read (anything but a small regular file) is
// left as it is, and the run keeps a new identifier in memory.
class FileDeviceId : public DeviceIdSource {
 public:
  explicit FileDeviceId(std::filesystem::path dataDir);

  // Reads the file the first time (or makes a new identifier), then answers from memory.
  std::string DeviceId() override;

  std::filesystem::path FilePath() const;

  static std::string MakeRandomId();
  static bool IsWellFormed(std::string_view id);

 private:
  bool WriteFile(const std::string& id) const;

  std::filesystem::path dataDir_;
  std::string id_;
};

}  // namespace vorna
