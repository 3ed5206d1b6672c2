#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vorna {

// The user's pictures folder as the desktop names it (XDG user directories).
class PicturesFolder {
 public:
  // XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), or `fallback`
  // (the game's data folder) when the file, the entry or $HOME is missing.
  static std::filesystem::path Locate(const std::filesystem::path& fallback);

  // The last well-formed XDG_PICTURES_DIR line of a user-dirs.dirs text: "$HOME/rel" with $HOME
  // expanded, or "/absolute". Anything else is ignored, as the file's format allows no more.
  static std::optional<std::filesystem::path> ParseUserDirs(std::string_view text,
                                                            const std::filesystem::path& home);
};

}  // namespace vorna
