#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vorna {

// One "key = value" line of a settings file.
struct SettingsEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct SettingsFile {
  std::filesystem::path path;
  bool present = false;  // a missing file is no error: it just sets nothing
  std::vector<SettingsEntry> entries;

  // The entry for the key, or null.
  const SettingsEntry* Find(const std::string& key) const;
};

struct SettingsFileError {
  std::string message;  // one line: "<path>:<line>: what is wrong"
};

// Reads a small TOML-like file: one "key = value" a line, blank lines and "#" comments, a value
// bare or in double quotes (a bare value ends at " #"). Keys are checked against `known`, so a
// misspelt setting is refused rather than silently ignored. A file that is there but cannot be
// read is an error.
std::variant<SettingsFile, SettingsFileError> ReadSettingsFile(const std::filesystem::path& path,
                                                               const std::vector<std::string>& known);

}  // namespace vorna
