#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/FontSource.h"
#include "platform/ui/TextRasterizer.h"

namespace vorna {

class PlatformServices;

// The fonts every text widget draws with: the chain the platform's font source names, opened by
// its text rasteriser on first use and kept per pixel size. A chain of faces covers the scripts a
// player may type: a Latin sans first, then a CJK face (Chinese, Japanese and Korean) and a
// monochrome emoji face. A code point none of them has is asked of the source once; when it has
// no face for it, it is left out of the drawing rather than shown as an empty box. Measuring needs
// no renderer, so layout works headless.
class UIFonts {
 public:
  using Paths = FontChain;

  static UIFonts& Get();
  // The chain the platform's font source names.
  static Paths DefaultPaths();

  // Swaps the font files (tests point it at missing ones). Open fonts are closed and the
  // generation moves on, so cached text renders again.
  void SetPaths(Paths paths);
  const Paths& paths();
  std::size_t chainLength();

  // Slot `slot` of the chain at a pixel size, or null when its file cannot be opened. A file that
  // fails is reported once and not tried again until the paths change.
  FontFace* Font(std::size_t slot, bool bold, int pixelSize);
  // A face for a code point no slot of the chain has, or null when the source has none.
  FontFace* Rescue(char32_t cp, bool bold, int pixelSize);
  // Moves on whenever what text is drawn with changes: the paths, the platform, or a face that the
  // source made available later.
  int generation();
  // Closes every font if too many sizes are open. Called before fonts are borrowed, never while
  // a caller holds one.
  void Trim();

  ~UIFonts();
  UIFonts(const UIFonts&) = delete;
  UIFonts& operator=(const UIFonts&) = delete;

 private:
  UIFonts();
  // Follows the installed platform and its source's changes.
  void Follow();
  void CloseAll();
  FontFace* Open(const FontFile& file, int pixelSize);

  PlatformServices* services_ = nullptr;
  int sourceGeneration_ = 0;
  Paths paths_;
  std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<FontFace>> open_;
  std::set<std::pair<std::string, int>> failed_;
  std::map<std::pair<char32_t, bool>, std::optional<FontFile>> rescues_;
  int generation_ = 0;
};

}  // namespace vorna
