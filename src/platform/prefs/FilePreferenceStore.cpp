#include "platform/prefs/FilePreferenceStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

std::string ErrnoText(const char* what) {
  return fmt::format("{0}: {1}", what, std::strerror(errno));
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FilePreferenceStore::FilePreferenceStore(std::filesystem::path dataDir)
    : dir_(std::move(dataDir)), file_(dir_ / kFileName) {
  Load();
}

bool FilePreferenceStore::HasKey(std::string_view key) const {
  return cache_.HasKey(key);
}

std::string FilePreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  return cache_.GetString(key, defaultValue);
}

std::int32_t FilePreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  return cache_.GetInt(key, defaultValue);
}

void FilePreferenceStore::SetString(std::string_view key, std::string_view value) {
  cache_.SetString(key, value);
  Save();
}

void FilePreferenceStore::SetInt(std::string_view key, std::int32_t value) {
  cache_.SetInt(key, value);
  Save();
}

namespace {

// nlohmann compares an unsigned number with a signed bound after casting it to signed, so a huge
// unsigned value would pass a plain range test and load as a negative score. Test each kind alone.
bool FitsInt32(const nlohmann::json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void FilePreferenceStore::Load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) {
    // A first run has no file yet; that is no fault.
    if (!ec) return;
  }
  std::ifstream in(file_, std::ios::binary);
  std::stringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    Log::Warning("FilePreferenceStore -> {0} is unreadable; using the defaults", file_.string());
    return;
  }
  nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning("FilePreferenceStore -> {0} is unreadable; using the defaults", file_.string());
    return;
  }
  MemoryPreferenceStore::Entries entries;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_string()) {
      entries.emplace(key, value.get<std::string>());
    } else if (FitsInt32(value)) {
      entries.emplace(key, value.get<std::int32_t>());
    } else {
      Log::Warning("FilePreferenceStore -> ignored {0} in {1}: not a text or a 32-bit integer", key,
                   file_.string());
    }
  }
  cache_ = MemoryPreferenceStore(std::move(entries));
}

void FilePreferenceStore::Save() {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : cache_.entries())
    std::visit([&doc, &key = key](const auto& v) { doc[key] = v; }, value);
  // A text that is not valid UTF-8 must not stop the other entries from being saved.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::string failure = WriteAtomically(text);
  if (failure.empty()) {
    failing_ = false;
    return;
  }
  if (!failing_)
    Log::Error("FilePreferenceStore -> cannot write {0} ({1}); preferences are kept in memory only",
               file_.string(), failure);
  failing_ = true;
}

std::string FilePreferenceStore::WriteAtomically(const std::string& text) const {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return "creating the folder: " + ec.message();

  // mkstemp picks an unused name and opens it exclusively, so nothing else's file is ever reused.
  std::string pattern = (dir_ / (std::string(kFileName) + ".tmp-XXXXXX")).string();
  std::vector<char> tempName(pattern.begin(), pattern.end());
  tempName.push_back('\0');
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) return ErrnoText("creating a temporary file");

  std::string failure;
  if (!WriteAll(fd, text))
    failure = ErrnoText("writing");
  else if (::fsync(fd) != 0)
    failure = ErrnoText("syncing");
  if (::close(fd) != 0 && failure.empty()) failure = ErrnoText("closing");
  if (failure.empty() && ::rename(tempName.data(), file_.c_str()) != 0) failure = ErrnoText("replacing");
  if (!failure.empty()) {
    ::unlink(tempName.data());
    return failure;
  }

  // The rename itself is durable only once the folder's entry is on disk.
  int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace vorna
