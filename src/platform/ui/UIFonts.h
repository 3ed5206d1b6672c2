#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/FontConfig.h"

typedef struct _TTF_Font TTF_Font;

namespace vorna {

// The fonts every text widget draws with, found through fontconfig, opened through SDL_ttf on
// first use and kept per pixel size. A chain of faces covers the scripts a player may type: a
// Latin sans first, then a CJK face (Chinese, Japanese and Korean) and a monochrome emoji face.
// A code point none of them has is looked up in fontconfig once; when no installed font has it,
// it is left out of the drawing rather than shown as an empty box. Measuring needs no renderer,
// so layout works headless.
class UIFonts {
 public:
  struct Paths {
    // The chain, Latin face first; `bold` lines up with `regular` slot for slot.
    std::vector<FontFile> regular;
    std::vector<FontFile> bold;
  };

  static UIFonts& Get();
  // The chain fontconfig finds on this system (looked up once per run).
  static Paths DefaultPaths();

  // Swaps the font files (tests point it at missing ones). Open fonts are closed and the
  // generation moves on, so cached text renders again.
  void SetPaths(Paths paths);
  const Paths& paths() const { return paths_; }
  std::size_t chainLength() const { return paths_.regular.size(); }

  // Slot `slot` of the chain at a pixel size, or null when its file cannot be opened. A file that
  // fails is reported once and not tried again until the paths change.
  TTF_Font* Font(std::size_t slot, bool bold, int pixelSize);
  // A face for a code point no slot of the chain has, or null when no installed font has it.
  TTF_Font* Rescue(char32_t cp, bool bold, int pixelSize);
  int generation() const { return generation_; }
  // Closes every font if too many sizes are open. Called before fonts are borrowed, never while
  // a caller holds one.
  void Trim();

  ~UIFonts();
  UIFonts(const UIFonts&) = delete;
  UIFonts& operator=(const UIFonts&) = delete;

 private:
  UIFonts();
  void CloseAll();
  TTF_Font* Open(const FontFile& file, int pixelSize);

  Paths paths_;
  std::map<std::tuple<std::string, int, bool, int>, TTF_Font*> open_;
  std::set<std::pair<std::string, int>> failed_;
  std::map<std::pair<char32_t, bool>, std::optional<FontFile>> rescues_;
  bool ttfStarted_ = false;
  bool ttfFailed_ = false;
  int generation_ = 0;
};

}  // namespace vorna
