#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorna {

// One face in a font file, as SDL_ttf opens it.
struct FontFile {
  std::string path;
  // The face in a collection (.ttc holds several).
  int index = 0;
  // The file has no bold cut: its regular face is drawn bolder.
  bool embolden = false;
  bool operator==(const FontFile&) const = default;
};

// Asks the system's fontconfig for a face: the best match for `pattern` (fontconfig's own syntax,
// "sans-serif:lang=zh-cn") among the scalable, monochrome faces that have every code point of
// `needs`; with `bold`, its bold cut where there is one. Colour (bitmap) faces are passed over:
// SDL_ttf cannot scale them. Nothing when no installed face qualifies.
std::optional<FontFile> FindFont(std::string_view pattern, std::u32string_view needs, bool bold);

// The first face, in fontconfig's order of preference for sans-serif text, that has `cp`. The
// list is sorted once per run, so a look-up costs a walk over coverage maps, not a font search.
std::optional<FontFile> FindFontWith(char32_t cp, bool bold);

}  // namespace vorna
