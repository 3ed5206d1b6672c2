#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backends/desktop/FontCache.h"
#include "platform/ui/FontSource.h"

namespace vorna {

// Asks the system's fontconfig for a face: the best match for `pattern` (fontconfig's own syntax,
// "sans-serif:lang=zh-cn") among the scalable, monochrome faces that have every code point of
// `needs`; with `bold`, its bold cut where there is one. Colour (bitmap) faces are passed over:
// SDL_ttf cannot scale them. Nothing when no installed face qualifies.
std::optional<FontFile> FindFont(std::string_view pattern, std::u32string_view needs, bool bold);

// The first face, in fontconfig's order of preference for sans-serif text, that has `cp`. The
// list is sorted once per run, so a look-up costs a walk over coverage maps, not a font search.
std::optional<FontFile> FindFontWith(char32_t cp, bool bold);

// The desktop's font source: the chain (a Latin sans, a CJK face, a monochrome emoji face) as
// fontconfig finds it on this system, and any other installed face for a code point the chain
// lacks. The chain is looked up once per run, or taken from the last run's cache when nothing it
// rested on has changed; fontconfig is then loaded only if a text needs a face beyond the chain.
class FontConfigSource : public FontSource {
 public:
  explicit FontConfigSource(std::filesystem::path cacheFile = FontCache::DefaultFile());
  FontChain Chain() override;
  std::optional<FontFile> FaceWith(char32_t cp, bool bold) override { return FindFontWith(cp, bold); }

  // Whether this run's chain came from the cache.
  bool fromCache() const { return fromCache_; }

 private:
  FontCache cache_;
  std::optional<FontChain> chain_;
  bool fromCache_ = false;
};

}  // namespace vorna
