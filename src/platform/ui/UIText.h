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
  bool raycastTarget = false;

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  // Times the text was rasterised.
  int renderCount() const { return cache_.renderCount(); }
  // The size of the text in reference pixels (wrapping at `wrapWidth` reference pixels, 0: none).
  Vec2 PreferredSize(float wrapWidth = 0) const;

  void Draw(Renderer& renderer, const UIFrame& frame) override;
  bool BlocksPointer() const override { return raycastTarget; }

 private:
  std::string text_;
  UITextCache cache_;
};

}  // namespace vorna
