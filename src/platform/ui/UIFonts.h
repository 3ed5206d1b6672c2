#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace vorna {

enum class FontFace { Regular, Bold, Fallback, FallbackBold };

// The fonts every text widget draws with, opened through SDL_ttf on first use and kept per pixel
// size. Latin comes from DejaVu Sans; glyphs it lacks (CJK) come from Droid Sans Fallback, which has
// no bold cut, so its bold is SDL_ttf's synthetic emboldening. Measuring needs no renderer, so
// layout works headless.
class UIFonts {
 public:
  struct Paths {
    std::string regular;
    std::string bold;
    std::string fallback;
  };

  static UIFonts& Get();
  static Paths DefaultPaths();

  // Swaps the font files (tests point it at missing ones). Open fonts are closed and the
  // generation moves on, so cached text renders again.
  void SetPaths(Paths paths);
  const Paths& paths() const { return paths_; }

  // The font at a pixel size, or null when its file cannot be opened. A file that fails is
  // reported once and not tried again until the paths change.
  TTF_Font* Font(FontFace face, int pixelSize);
  int generation() const { return generation_; }

  ~UIFonts();
  UIFonts(const UIFonts&) = delete;
  UIFonts& operator=(const UIFonts&) = delete;

 private:
  UIFonts();
  void CloseAll();
  const std::string& PathOf(FontFace face) const;

  Paths paths_;
  std::map<std::pair<FontFace, int>, TTF_Font*> open_;
  std::set<std::string> failed_;
  bool ttfStarted_ = false;
  bool ttfFailed_ = false;
  int generation_ = 0;
};

}  // namespace vorna
