/*
 * Fits, rasterises and places a text block. Draw works out the pixel size from the canvas scale,
 * has Fitted shorten or shrink the text, gets a texture from the cache and aligns it in the visual
 * rectangle. Fitting and rasterising use the laid out rectangle, so a pressed button's shrink only
 * scales the texture.
 */
#include "platform/ui/UIText.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Renderer.h"
#include "platform/ui/UIFonts.h"

namespace vorna {

namespace {

// Where a block of size (w, h) goes inside r.
Vec2 Place(const RectF& r, float w, float h, TextHAlign ha, TextVAlign va) {
  // A block larger than the rectangle is not clamped: 140 wide, centred in 100, starts 20 to the
  // left and overhangs both sides equally.
  float x = ha == TextHAlign::Left ? r.x : ha == TextHAlign::Center ? r.x + (r.w - w) / 2 : r.x + r.w - w;
  float y = va == TextVAlign::Top ? r.y : va == TextVAlign::Middle ? r.y + (r.h - h) / 2 : r.y + r.h - h;
  return {x, y};
}

}  // namespace

Vec2 UIText::PreferredSize(float wrapWidth) const {
  // Reference pixels are the font's pixels at scale 1.
  const int px = static_cast<int>(std::lround(fontSize));
  if (px <= 0) return {};
  TextStyle style{px, bold, static_cast<int>(std::lround(wrapWidth)), hAlign};
  return UITextCache::Measure(text_, style);
}

const FittedText& UIText::Fitted(int pixelSize, int width) {
  const float floorSize = minFontSize > 0 ? minFontSize : fontSize / 3;
  // The floor is scaled like the font: fontSize 48 drawn at 96 pixels with no minFontSize has a
  // floor of 16, which becomes 32 pixels.
  const int minPixelSize =
      std::max(1, static_cast<int>(std::lround(floorSize * (fontSize > 0 ? pixelSize / fontSize : 1))));
  // The font generation is part of the key because new font files change widths even when the text
  // and sizes stay the same.
  FitKey key{text_, pixelSize, width, minPixelSize, UIFonts::Get().generation(), bold, fit};
  if (key == fitKey_) return fitted_;
  fitKey_ = std::move(key);
  if (fit == TextFit::Overflow || wrap)
    fitted_ = {text_, pixelSize, false};
  else
    fitted_ = UITextCache::Fit(text_, TextStyle{pixelSize, bold, 0, hAlign}, width, fit, minPixelSize);
  return fitted_;
}

void UIText::Draw(Renderer& renderer, const UIFrame& frame) {
  if (text_.empty() || !renderer.DrawsPixels()) return;
  const Color c = Multiply(color, frame.tint);
  if (c.a <= 0) return;
  const int fullPx = static_cast<int>(std::lround(fontSize * frame.scale));
  if (fullPx <= 0) return;
  // Rounded down, so a fitted line cannot exceed the rectangle by a fraction of a pixel.
  const FittedText& shown = Fitted(fullPx, static_cast<int>(std::floor(frame.rect.w)));
  const int px = shown.pixelSize;
  if (px <= 0) return;
  TextStyle style{px, bold, wrap ? static_cast<int>(std::lround(frame.rect.w)) : 0, hAlign};
  TexturePtr tex = cache_.Render(shown.text, style);
  if (!tex) return;
  // A held button draws its subtree a little smaller; the text keeps its raster and shrinks with it.
  const float k = frame.rect.w > 0 ? frame.visual.w / frame.rect.w : 1;
  const float w = tex->width * k, h = tex->height * k;
  Vec2 at = Place(frame.visual, w, h, hAlign, vAlign);
  if (k == 1) at = {std::round(at.x), std::round(at.y)};  // texel for pixel keeps glyphs sharp
  renderer.DrawTexture(*tex, {at.x, at.y, w, h}, c);
}

}  // namespace vorna
