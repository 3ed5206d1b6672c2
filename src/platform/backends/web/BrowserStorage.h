#pragma once

#include <optional>
#include <string>

namespace vorna::web {

// The page's persistent storage (window.localStorage): shared at once by every tab of the game's
// origin and kept across reloads. Each call is synchronous, so a read, a merge and a write made in
// one go are not interleaved with another tab's.
std::optional<std::string> StorageGet(const std::string& key);
// False when the browser refused (storage off, quota full).
bool StorageSet(const std::string& key, const std::string& value);

}  // namespace vorna::web
