#pragma once

#include <string>

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/ui/UITextCache.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

// A line (or a wrapped block) of UTF-8 text placed inside its rectangle by the alignment. It is
// rasterised at the screen's resolution and kept as a texture until the text, the size in pixels
// (font size times the canvas scale), bold or the wrap width changes. With a renderer that keeps
// no pixels (headless tests) nothing is rasterised; layout and input work all the same.
// Text does not block presses unless asked to, so a label never hides its button.
class UIText : public ComponentOf<UIText>, public UIWidget {
 public:
  UIText() = default;
  explicit UIText(std::string text, float fontSize = 48, Color color = {1, 1, 1, 1})
      : fontSize(fontSize), color(color), text_(std::move(text)) {}

  // Height of the font in reference pixels.
  float fontSize = 48;
  Color color{1, 1, 1, 1};
  bool bold = false;
  TextHAlign hAlign = TextHAlign::Center;
  TextVAlign vAlign = TextVAlign::Middle;
  // Break lines at the rectangle's width.
  bool wrap = false;
  // What a line wider than the rectangle does (text that wraps never needs it). Numbers shrink;
  // names are cut with an ellipsis, before anything is laid out or rasterised, so the cost of a
  // text is that of the part that shows.
  TextFit fit = TextFit::Overflow;
  // With TextFit::Shrink, the smallest size (reference pixels) the text takes before it is cut;
  // 0 is a third of fontSize.
  float minFontSize = 0;
  bool raycastTarget = false;

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  // What the last drawn frame showed: the text after fitting, and its size in screen pixels.
  const std::string& shownText() const { return fitted_.text; }
  int shownPixelSize() const { return fitted_.pixelSize; }

  // Times the text was rasterised.
  int renderCount() const { return cache_.renderCount(); }
  // The size of the text in reference pixels (wrapping at `wrapWidth` reference pixels, 0: none).
  Vec2 PreferredSize(float wrapWidth = 0) const;

  void Draw(Renderer& renderer, const UIFrame& frame) override;
  bool BlocksPointer() const override { return raycastTarget; }

 private:
  // Fits the text to `width` screen pixels at `pixelSize`, reusing the last answer while nothing
  // it depends on changed.
  const FittedText& Fitted(int pixelSize, int width);

  std::string text_;
  UITextCache cache_;
  FittedText fitted_;
  struct FitKey {
    std::string text;
    int pixelSize = 0, width = 0, minPixelSize = 0, generation = -1;
    bool bold = false;
    TextFit fit = TextFit::Overflow;
    bool operator==(const FitKey&) const = default;
  } fitKey_;
};

}  // namespace vorna
