#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/prefs/MemoryPreferenceStore.h"

namespace vorna {

// The desktop store: one JSON object in <data dir>/prefs.json, texts as JSON strings and integers
// as JSON numbers. The file is read when the store is made; every write replaces the whole file
// atomically, so a crash or a kill at any moment leaves either the old file or the new one.
//
// Two programs may share the folder (two copies of the game): each write holds an advisory lock
// on the folder, reads the file again and changes only its own key in what it finds, so one copy
// never undoes the other's changes, and RaiseInt keeps the greater of the two records.
//
// A missing file means defaults. A file that exists but cannot be read (permissions, I/O errors,
// or anything but a regular file of at most SmallFile::kMaxBytes: a device, a FIFO, a folder, a
// socket, a link to nothing, a file that never ends) is never written over: the values live in
// memory for the run. A damaged file (not a JSON object,
// or entries of the wrong type) gives defaults for what cannot be read, and is kept aside under a
// new name before the first write replaces it. A folder that cannot be written leaves the values
// in memory and the game running. Temporary files of a write that was killed go at start.
class FilePreferenceStore : public PreferenceStore {
 public:
  static constexpr const char* kFileName = "prefs.json";

  explicit FilePreferenceStore(std::filesystem::path dataDir);

  bool HasKey(std::string_view key) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue) const override;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  std::int32_t RaiseInt(std::string_view key, std::int32_t value) override;

  const std::filesystem::path& filePath() const { return file_; }
  // Did the last write reach the disk (true before any write)?
  bool lastWriteSucceeded() const { return !failing_; }
  // True when the file existed but could not be read at start: nothing is written to it then.
  bool leftUntouched() const { return untouchable_; }

 private:
  struct Snapshot;
  Snapshot ReadFile() const;
  void Load();
  // Writes one entry into the file as it is now, under the folder's lock. With `keepHighest`, an
  // integer in the file greater than `value` stays. Returns the entry's value afterwards.
  MemoryPreferenceStore::Value Store(std::string_view key, MemoryPreferenceStore::Value value,
                                     bool keepHighest);
  // Links (or copies) the damaged file to an unused name beside it; empty on failure.
  std::filesystem::path KeepAside() const;
  void RemoveStaleTemporaries() const;
  // Writes `text` to a fresh file beside the target, syncs it and renames it over the target.
  // Returns an empty string on success, otherwise what failed.
  std::string WriteAtomically(const std::string& text) const;

  std::filesystem::path dir_;
  std::filesystem::path file_;
  MemoryPreferenceStore cache_;
  // Set by a failed write and cleared by a good one: a folder that stays unwritable logs once.
  bool failing_ = false;
  bool untouchable_ = false;
};

}  // namespace vorna
