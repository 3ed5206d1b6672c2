#include "platform/backends/desktop/FileDeviceId.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/backends/desktop/SmallFile.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

constexpr std::size_t kIdLength = 32;

}  // namespace

FileDeviceId::FileDeviceId(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

std::filesystem::path FileDeviceId::FilePath() const {
  return dataDir_ / "device-id";
}

std::string FileDeviceId::MakeRandomId() {
  // The kernel's random source; std::random_device only if getrandom() is unavailable.
  unsigned char bytes[kIdLength / 2];
  std::size_t got = 0;
  while (got < sizeof(bytes)) {
    ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof(bytes)) {
    std::random_device source;
    for (auto& b : bytes) b = static_cast<unsigned char>(source());
  }
  std::string id;
  id.reserve(kIdLength);
  for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

bool FileDeviceId::IsWellFormed(std::string_view id) {
  return id.size() == kIdLength && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string FileDeviceId::DeviceId() {
  if (!id_.empty()) return id_;
  SmallFile file = SmallFile::Read(FilePath(), SmallFile::kMaxBytes, [this](int fd, const struct stat& info) {
    // The identifier ties scores to this install: only its owner may read it. Tightened through
    // the open descriptor, so it is this very file that changes.
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0600) == 0)
      Log::Info("FileDeviceId -> {0} was open to other users; now readable by its owner only",
                FilePath().string());
  });
  if (file.state == SmallFile::State::Unreadable) {
    // What is there is not ours to replace (a link, a device, a file of the player's): the run
    // gets an identifier of its own and the file stays as it is.
    id_ = MakeRandomId();
    Log::Error(
        "FileDeviceId -> cannot read {0} ({1}); it is left untouched and the identifier lasts only "
        "this run",
        FilePath().string(), file.problem);
    return id_;
  }
  const bool present = file.state == SmallFile::State::Read;
  if (present) {
    std::string& id = file.text;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    if (IsWellFormed(id)) return id_ = id;
    Log::Warning("FileDeviceId -> {0} is corrupt; replacing it with a new device identifier",
                 FilePath().string());
  }
  id_ = MakeRandomId();
  if (WriteFile(id_)) {
    if (!present) Log::Info("FileDeviceId -> new device identifier kept in {0}", FilePath().string());
  }
  return id_;
}

bool FileDeviceId::WriteFile(const std::string& id) const {
  // Written beside the target and renamed over it, so a crash never leaves half an identifier.
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  const std::filesystem::path temp = dataDir_ / "device-id.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && SmallFile::WriteAll(fd, id + "\n") && ::fsync(fd) == 0;
  int error = errno;
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  if (ok && std::rename(temp.c_str(), FilePath().c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::filesystem::remove(temp, ec);
    Log::Error("FileDeviceId -> cannot write {0} ({1}); the identifier lasts only this run",
               FilePath().string(), std::strerror(error));
  }
  return ok;
}

}  // namespace vorna
