#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Texture.h"
#include "platform/ui/FontSource.h"

namespace vorna {

// One face opened at one pixel size. Distances are in pixels, y up from the baseline.
class FontFace {
 public:
  struct Glyph {
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  };
  virtual ~FontFace() = default;
  virtual bool HasGlyph(char32_t cp) const = 0;
  virtual int Ascent() const = 0;
  // Negative: below the baseline.
  virtual int Descent() const = 0;
  virtual int LineSkip() const = 0;
  // False when the face cannot measure the code point.
  virtual bool Metrics(char32_t cp, Glyph& out) const = 0;
  // Width of a run of UTF-8 text as it is drawn (kerning included).
  virtual int Width(std::string_view utf8) const = 0;
  // Draws the run into the alpha channel of `into` (RGBA, 4 bytes a pixel, rows top to bottom),
  // its pen starting at column `x` and its baseline on row `baseline`, keeping the stronger of the
  // coverage already there and the run's (a glyph's overhang into its neighbour's run). Whatever
  // falls outside the texture is clipped. False when nothing could be drawn.
  virtual bool Render(std::string_view utf8, Texture& into, int x, int baseline) const = 0;
};

// Opens faces from font files: SDL_ttf on the platforms that have SDL.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // The face at a pixel size, or null with the reason in `error`.
  virtual std::unique_ptr<FontFace> Open(const FontFile& file, int pixelSize, std::string* error) = 0;
};

// Opens nothing: without faces, text measures zero and draws nothing.
class NullTextRasterizer : public TextRasterizer {
 public:
  std::unique_ptr<FontFace> Open(const FontFile&, int, std::string* error) override {
    if (error) *error = "no text rasteriser on this platform";
    return nullptr;
  }
};

}  // namespace vorna
