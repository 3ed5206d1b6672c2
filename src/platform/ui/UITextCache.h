#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/engine/Texture.h"

namespace vorna {

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

// What a line of text does when it is wider than its box.
enum class TextFit {
  Overflow,  // runs past the box
  Shrink,    // a smaller size, down to a floor; cut with an ellipsis below that
  Ellipsis,  // cut, ending in "…"
};

// What a fitted line draws: its text (cut or whole) at its size in pixels.
struct FittedText {
  std::string text;
  int pixelSize = 0;
  bool cut = false;
};

struct TextStyle {
  int pixelSize = 0;
  bool bold = false;
  // Pixels a line may take before it breaks at a space or between CJK characters; 0 breaks only
  // at '\n'. A single word wider than this stays whole.
  int wrapWidth = 0;
  // Where shorter lines sit inside the block.
  TextHAlign align = TextHAlign::Left;
  bool operator==(const TextStyle&) const = default;
};

// One text rasterised into a texture, kept until the text, its style (pixel size, bold, wrap
// width) or the fonts change. Glyphs the Latin font lacks are taken from the fallback font, run by
// run, all sitting on one baseline. The texture is white on transparent: the colour is a tint at
// draw time, so recolouring or fading text never rasterises it again.
class UITextCache {
 public:
  // Null for text that draws nothing (empty, only line breaks) or when the main font cannot be
  // opened.
  TexturePtr Render(std::string_view text, const TextStyle& style);
  // How many times this cache rasterised.
  int renderCount() const { return renders_; }
  void Invalidate() { valid_ = false; }

  // Size of the text block in pixels, without rasterising (zero when no font opens).
  static Vec2 Measure(std::string_view text, const TextStyle& style);
  // Fits the first line of `text` into `maxWidth` pixels (text after a line break counts as cut).
  // Only what can show is measured: a text of ten thousand characters costs about what the part
  // that fits costs. `style.wrapWidth` is ignored.
  static FittedText Fit(std::string_view text, const TextStyle& style, int maxWidth, TextFit fit,
                        int minPixelSize);
  // Height of one line in pixels.
  static int LineHeight(int pixelSize, bool bold);

 private:
  std::string text_;
  TextStyle style_;
  int generation_ = -1;
  bool valid_ = false;
  TexturePtr texture_;
  int renders_ = 0;
};

}  // namespace vorna
