/*
 * Turns a settings file into a list of entries, or stops at the first fault with a single message.
 * The file is read whole into memory, then parsed line by line, with every value kept as plain
 * text for the caller to interpret. Entries stay in file order, duplicates included, and the
 * lookup decides which of them counts.
 */
#include "app/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

namespace vorna {

namespace {

// The result is a view into the argument, so it must not outlive that string. Stripping "\r"
// matters because the file is opened in binary mode, where CRLF endings reach the parser.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool IsKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// The pointer refers into `entries`, so adding entries or destroying the file object invalidates
// it.
const SettingsEntry* SettingsFile::Find(const std::string& key) const {
  // The last line wins, as when a later line overrides an earlier one.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

std::variant<SettingsFile, SettingsFileError> ReadSettingsFile(const std::filesystem::path& path,
                                                               const std::vector<std::string>& known) {
  SettingsFile file;
  file.path = path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // A path that runs through something other than a folder counts as missing too; other
    // failures, such as a denied permission, are reported.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return SettingsFileError{fmt::format("{0}: {1}", path.string(), ec.message())};
    return file;
  }
  if (!std::filesystem::is_regular_file(path, ec))
    return SettingsFileError{fmt::format("{0}: is not a file", path.string())};
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return SettingsFileError{fmt::format("{0}: cannot be read: {1}", path.string(), std::strerror(errno))};
  std::stringstream whole;
  // An empty file inserts nothing and sets the fail bit on `whole`, not on `in`, so it still ends
  // up present with no entries.
  whole << in.rdbuf();
  if (in.bad()) return SettingsFileError{fmt::format("{0}: cannot be read", path.string())};
  file.present = true;

  const std::string text = whole.str();
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& what) {
    return SettingsFileError{fmt::format("{0}:{1}: {2}", path.string(), number, what)};
  };
  while (std::getline(lines, raw)) {
    ++number;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" splits, so "a = b=c" gives key "a" and value "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return fail("want key = value");
    const std::string key(Trim(line.substr(0, eq)));
    if (key.empty() || !std::all_of(key.begin(), key.end(), IsKeyChar)) return fail("want key = value");
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      std::string names;
      for (const auto& k : known) names += (names.empty() ? "" : ", ") + k;
      return fail(fmt::format("unknown setting '{0}' (known: {1})", key, names));
    }
    std::string_view rest = Trim(line.substr(eq + 1));
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      const auto close = rest.find('"', 1);
      if (close == std::string_view::npos) return fail("the quoted value has no closing quote");
      // There are no escapes: the next quote ends the value, and blanks or "#" inside the quotes
      // are kept.
      value = std::string(rest.substr(1, close - 1));
      std::string_view after = Trim(rest.substr(close + 1));
      if (!after.empty() && after.front() != '#') return fail("text after the quoted value");
    } else {
      // A bare value ends at a comment that follows white space.
      for (std::size_t i = 0; i < rest.size(); ++i) {
        // "red #1" gives "red", while "a#1" and a value starting with "#" are kept whole.
        if (rest[i] == '#' && i > 0 && (rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
          rest = Trim(rest.substr(0, i));
          break;
        }
      }
      value = std::string(rest);
    }
    file.entries.push_back({key, value, number});
  }
  return file;
}

}  // namespace vorna
