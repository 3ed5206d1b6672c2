#pragma once

#include <cstdlib>
#include <filesystem>

namespace vorna {

// A base folder as the XDG rules give it: `$variable` when it is absolute (a relative one is
// ignored), else `$HOME/underHome` when HOME is absolute, else empty (no such folder).
inline std::filesystem::path XdgFolder(const char* variable, const char* underHome) {
  const char* set = std::getenv(variable);
  if (set && std::filesystem::path(set).is_absolute()) return set;
  const char* home = std::getenv("HOME");
  if (home && std::filesystem::path(home).is_absolute()) return std::filesystem::path(home) / underHome;
  return {};
}

}  // namespace vorna
