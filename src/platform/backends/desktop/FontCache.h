#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/FontSource.h"

namespace vorna {

// A file or folder as it stood when a choice was made from it, or its absence: a later start that
// finds every stamp unchanged may reuse the choice without asking again.
struct FileStamp {
  std::string path;
  bool exists = false;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::int64_t size = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp Of(const std::filesystem::path& path);
};

// The font chain fontconfig chose, kept between runs. Loading fontconfig's configuration means
// parsing dozens of XML files and reading its caches, which is most of a start's work; the chain it
// picks changes only when a font, a font folder or a configuration file does. So the chain is
// written with the stamps of everything the choice rested on, and a start that finds them all as
// they were draws its first frame without fontconfig.
class FontCache {
 public:
  // $XDG_CACHE_HOME/vornaline/fonts.json, ~/.cache/vornaline/fonts.json when that is unset or not
  // absolute; empty (no cache) without either.
  static std::filesystem::path DefaultFile();

  // What besides files steers the choice (fontconfig's version and the variables it and the
  // locale read): a cache made under another is not used.
  static std::string CurrentKey();

  explicit FontCache(std::filesystem::path file, std::string key = CurrentKey())
      : file_(std::move(file)), key_(std::move(key)) {}

  // The kept chain, when the file holds one made under the same key whose stamps all still hold.
  std::optional<FontChain> Load() const;
  // Replaces the file in one step (a second copy of the game reads the old or the new one, never
  // half of either). A cache that cannot be written only costs the next start its time.
  bool Save(const FontChain& chain, const std::vector<FileStamp>& stamps) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string key_;
};

}  // namespace vorna
