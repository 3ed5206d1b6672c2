#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/prefs/MemoryPreferenceStore.h"

namespace vorna {

// The desktop store: one JSON object in <data dir>/prefs.json, texts as JSON strings and integers
// as JSON numbers. The file is read once, when the store is made; every write replaces the whole
// file atomically, so a crash or a kill at any moment leaves either the old file or the new one.
// A missing or unreadable file means defaults; a folder that cannot be written leaves the values
// in memory and the game running.
class FilePreferenceStore : public PreferenceStore {
 public:
  static constexpr const char* kFileName = "prefs.json";

  explicit FilePreferenceStore(std::filesystem::path dataDir);

  bool HasKey(std::string_view key) const override;
  std::string GetString(std::string_view key, std::string_view defaultValue) const override;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;

  const std::filesystem::path& filePath() const { return file_; }
  // Did the last write reach the disk (true before any write)?
  bool lastWriteSucceeded() const { return !failing_; }

 private:
  void Load();
  void Save();
  // Writes `text` to a fresh file beside the target, syncs it and renames it over the target.
  // Returns an empty string on success, otherwise what failed.
  std::string WriteAtomically(const std::string& text) const;

  std::filesystem::path dir_;
  std::filesystem::path file_;
  MemoryPreferenceStore cache_;
  // Set by a failed write and cleared by a good one: a folder that stays unwritable logs once.
  bool failing_ = false;
};

}  // namespace vorna
