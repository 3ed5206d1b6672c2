#include "platform/backends/desktop/FilePreferenceStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/backends/desktop/SmallFile.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PreferenceJson.h"

namespace vorna {

namespace {

std::string ErrnoText(const char* what) {
  return fmt::format("{0}: {1}", what, std::strerror(errno));
}

// The folder's advisory lock, held while the file is read, merged and replaced. Locking the folder
// rather than the file keeps the lock across the rename, and leaves no lock file behind.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kAsideMark = ".damaged-";

}  // namespace

struct FilePreferenceStore::Snapshot {
  enum class State { Absent, Good, Damaged, Unreadable } state = State::Absent;
  MemoryPreferenceStore::Entries entries;
  // Keys of a good file that could not be taken (wrong types): the file is damaged all the same.
  std::vector<std::string> skipped;
  std::string problem;
};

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
  Store(key, std::string(value), false);
}

void FilePreferenceStore::SetInt(std::string_view key, std::int32_t value) {
  cache_.SetInt(key, value);
  Store(key, value, false);
}

std::int32_t FilePreferenceStore::RaiseInt(std::string_view key, std::int32_t value) {
  const std::int32_t held = cache_.RaiseInt(key, value);
  if (held != value) return held;  // this copy already holds more, and has written it
  MemoryPreferenceStore::Value after = Store(key, value, true);
  const auto* number = std::get_if<std::int32_t>(&after);
  return number ? *number : value;
}

FilePreferenceStore::Snapshot FilePreferenceStore::ReadFile() const {
  using State = Snapshot::State;
  Snapshot snap;
  SmallFile file = SmallFile::Read(file_);
  if (file.state == SmallFile::State::Absent) return snap;  // a first run has no file yet; no fault
  if (file.state == SmallFile::State::Unreadable) {
    snap.state = State::Unreadable;
    snap.problem = std::move(file.problem);
    return snap;
  }
  const std::string& text = file.text;

  PreferenceDocument doc = ParsePreferences(text);
  if (!doc.object) {
    snap.state = State::Damaged;
    return snap;
  }
  snap.state = State::Good;
  snap.entries = std::move(doc.entries);
  snap.skipped = std::move(doc.skipped);
  return snap;
}

void FilePreferenceStore::Load() {
  using State = Snapshot::State;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir_, ec)) {
    if (!std::filesystem::exists(file_, ec) && !ec) return;  // no folder yet: a first run
  }
  Snapshot snap;
  {
    FolderLock lock(dir_);
    RemoveStaleTemporaries();
    snap = ReadFile();
  }
  switch (snap.state) {
    case State::Absent:
      return;
    case State::Unreadable:
      untouchable_ = true;
      Log::Error(
          "FilePreferenceStore -> cannot read {0} ({1}); it is left untouched and preferences are kept "
          "in memory only",
          file_.string(), snap.problem);
      return;
    case State::Damaged:
      Log::Warning(
          "FilePreferenceStore -> {0} is unreadable; using the defaults (the file is kept aside before "
          "it is replaced)",
          file_.string());
      return;
    case State::Good:
      break;
  }
  for (const std::string& key : snap.skipped)
    Log::Warning("FilePreferenceStore -> ignored {0} in {1}: not a text or a 32-bit integer", key,
                 file_.string());
  cache_ = MemoryPreferenceStore(std::move(snap.entries));
}

void FilePreferenceStore::RemoveStaleTemporaries() const {
  // Called under the folder's lock: a temporary file seen now belongs to no write in progress.
  std::error_code ec;
  const std::string prefix = std::string(kFileName) + std::string(kTempMark);
  for (auto it = std::filesystem::directory_iterator(dir_, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::error_code removeError;
    if (std::filesystem::remove(it->path(), removeError))
      Log::Info("FilePreferenceStore -> removed {0}, left by a write that did not finish", name);
  }
}

std::filesystem::path FilePreferenceStore::KeepAside() const {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string base = std::string(kFileName) + std::string(kAsideMark) + stamp;
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path aside = dir_ / (n == 0 ? base : fmt::format("{0}-{1}", base, n));
    // A second name for the same bytes: the rename that follows cannot lose them.
    if (::link(file_.c_str(), aside.c_str()) == 0) return aside;
    if (errno == EEXIST) continue;
    std::error_code ec;
    if (std::filesystem::copy_file(file_, aside, std::filesystem::copy_options::none, ec)) return aside;
    if (ec == std::errc::file_exists) continue;
    return {};
  }
  return {};
}

MemoryPreferenceStore::Value FilePreferenceStore::Store(std::string_view key,
                                                        MemoryPreferenceStore::Value value,
                                                        bool keepHighest) {
  using State = Snapshot::State;
  if (untouchable_) return value;  // the file could not be read: it is never written over

  auto fail = [this](const std::string& why) {
    if (!failing_)
      Log::Error("FilePreferenceStore -> cannot write {0} ({1}); preferences are kept in memory only",
                 file_.string(), why);
    failing_ = true;
  };
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) {
    fail("creating the folder: " + ec.message());
    return value;
  }

  FolderLock lock(dir_);
  Snapshot snap = ReadFile();
  if (snap.state == State::Unreadable) {
    fail(snap.problem + "; the file is left untouched");
    return value;
  }
  // An entry of the other kind under the key (a text where the game keeps a number) is damage too:
  // this write would replace it, so the file is kept as it was first.
  const auto held = snap.entries.find(key);
  const bool kindChanges = held != snap.entries.end() && held->second.index() != value.index();
  if (snap.state == State::Damaged || !snap.skipped.empty() || kindChanges) {
    std::filesystem::path aside = KeepAside();
    if (aside.empty()) {
      fail("the damaged file could not be kept aside; it is left untouched");
      return value;
    }
    Log::Warning("FilePreferenceStore -> kept the damaged {0} as {1}", file_.string(),
                 aside.filename().string());
  }

  // What the file holds wins for every other key: another copy of the game may have written it
  // since this one read it. Keys this copy holds and the file lacks are kept.
  MemoryPreferenceStore::Entries merged = std::move(snap.entries);
  MemoryPreferenceStore::Value after =
      MergeEntry(merged, cache_.entries(), key, std::move(value), keepHighest);
  std::string text = WritePreferences(merged);
  std::string failure = WriteAtomically(text);
  if (!failure.empty()) {
    fail(failure);
    return after;
  }
  failing_ = false;
  cache_ = MemoryPreferenceStore(std::move(merged));
  return after;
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
  if (!SmallFile::WriteAll(fd, text))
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
