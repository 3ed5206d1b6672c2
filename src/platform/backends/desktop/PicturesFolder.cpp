/*
 * Reads the desktop's user-dirs.dirs file and takes the pictures folder from it. Locate chooses
 * the configuration folder from the environment, loads the whole file and passes its text to
 * ParseUserDirs. There each line is trimmed, matched against the key, unquoted and expanded, and a
 * line that fails a step is skipped. Nothing is kept between calls.
 */
#include "platform/backends/desktop/PicturesFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vorna {

namespace {

constexpr std::string_view kKey = "XDG_PICTURES_DIR=";

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The text between double quotes with backslash escapes undone; none if unterminated or followed
// by anything but blanks.
std::optional<std::string> Unquote(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // The character after a backslash is taken literally, so an escaped quote does not end the
    // value.
    if (c == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (c == '"') {
      break;
    } else {
      out += c;
    }
  }
  // No closing quote was found. Past this check i + 1 is at most s.size(), which substr needs.
  if (i >= s.size()) return std::nullopt;
  std::string_view rest = TrimLeft(s.substr(i + 1));
  while (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  if (!rest.empty()) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> Expand(const std::string& value, const std::filesystem::path& home) {
  constexpr std::string_view kHome = "$HOME";
  if (value.rfind(kHome, 0) == 0) {
    std::string rest = value.substr(kHome.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEX" is no expansion
    if (home.empty()) return std::nullopt;
    // Joined as strings because path's operator/ would drop home before a rest that starts with a
    // slash: "/home/a" and "/Pics" give "/home/a/Pics".
    return std::filesystem::path(home.string() + rest).lexically_normal();
  }
  if (!value.empty() && value.front() == '/') return std::filesystem::path(value).lexically_normal();
  return std::nullopt;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<std::filesystem::path> PicturesFolder::ParseUserDirs(std::string_view text,
                                                                   const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::size_t start = 0;
  // A last line without a newline sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimLeft(text.substr(start, end - start));
    start = end + 1;
    if (line.rfind(kKey, 0) != 0) continue;
    auto value = Unquote(line.substr(kKey.size()));
    if (!value) continue;
    // A later line that cannot be expanded leaves an earlier result in place.
    if (auto path = Expand(*value, home)) found = path;
  }
  return found;
}

std::filesystem::path PicturesFolder::Locate(const std::filesystem::path& fallback) {
  std::filesystem::path home = Env("HOME");
  std::filesystem::path config = Env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset.
  if (config.empty() || config.is_relative()) {
    if (home.empty()) return fallback;
    config = home / ".config";
  }
  std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
  if (!in) return fallback;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseUserDirs(text.str(), home).value_or(fallback);
}

}  // namespace vorna
