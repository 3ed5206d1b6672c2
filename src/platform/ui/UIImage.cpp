/*
 * Draws an image as a sprite or as a flat rectangle whose corners may be rounded. Draw multiplies
 * the colour by the frame's tint, then hands the sprite to the renderer or builds the rectangle
 * from corner textures and plain fills. Those textures are white with the shape in their alpha, so
 * one cached set per radius serves every colour and is shared by all images.
 */
#include "platform/ui/UIImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/engine/Renderer.h"

namespace vorna {

namespace {

constexpr int kMaxRadius = 512;

std::array<TexturePtr, 4> MakeCorners(int radius) {
  std::array<TexturePtr, 4> out;
  for (int corner = 0; corner < 4; ++corner) {
    auto t = std::make_shared<Texture>();
    t->width = t->height = radius;
    t->rgba.assign(static_cast<std::size_t>(radius) * radius * 4, 255);
    // The disc's centre sits on the corner of the texture that faces the middle of the rectangle.
    const float cx = (corner % 2 == 0) ? static_cast<float>(radius) : 0.0f;
    const float cy = (corner < 2) ? static_cast<float>(radius) : 0.0f;
    for (int y = 0; y < radius; ++y)
      for (int x = 0; x < radius; ++x) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        // The edge fades over one pixel: at radius 4, corner 0, pixel (1, 1) lies 3.54 from the
        // centre and gets 0.96 (alpha 246), while pixel (0, 0) at 4.95 gets 0.
        const float cover = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
        t->rgba[(static_cast<std::size_t>(y) * radius + x) * 4 + 3] =
            static_cast<std::uint8_t>(std::lround(cover * 255.0f));
      }
    out[corner] = std::move(t);
  }
  return out;
}

}  // namespace

const TexturePtr& UIImage::CornerTexture(int radius, int corner) {
  static std::map<int, std::array<TexturePtr, 4>> cache;
  radius = std::clamp(radius, 1, kMaxRadius);
  auto it = cache.find(radius);
  // Entries are never removed and std::map keeps references valid across insertions, so a returned
  // texture reference survives later calls with other radii.
  if (it == cache.end()) it = cache.emplace(radius, MakeCorners(radius)).first;
  return it->second[std::clamp(corner, 0, 3)];
}

void UIImage::Draw(Renderer& renderer, const UIFrame& frame) {
  const Color c = Multiply(color, frame.tint);
  const RectF& r = frame.visual;
  if (c.a <= 0 || r.w <= 0 || r.h <= 0) return;
  if (sprite_) {
    RectF dst = r;
    if (preserveAspect && sprite_->width > 0 && sprite_->height > 0) {
      const float k = std::min(r.w / sprite_->width, r.h / sprite_->height);
      dst = {r.x + (r.w - sprite_->width * k) / 2, r.y + (r.h - sprite_->height * k) / 2, sprite_->width * k,
             sprite_->height * k};
    }
    renderer.DrawTexture(*sprite_, dst, c);
    return;
  }
  // Whole pixels, so the seven pieces of a rounded rectangle meet without seams or overlaps that a
  // translucent colour would show.
  const float x0 = std::round(r.x), y0 = std::round(r.y);
  const float x1 = std::round(r.x + r.w), y1 = std::round(r.y + r.h);
  const float w = x1 - x0, h = y1 - y0;
  const int maxRadius = static_cast<int>(std::min(w, h) / 2);
  // The radius follows the canvas scale and the pressed shrink: 20 at scale 1.5 in a rectangle
  // drawn at 90% gives 27. Half the shorter side caps it, so opposite corners never overlap.
  const int rad = std::min(
      {static_cast<int>(std::lround(cornerRadius * frame.scale * (r.w / std::max(frame.rect.w, 1e-3f)))),
       maxRadius, kMaxRadius});
  if (rad <= 0) {
    renderer.FillRect({x0, y0, w, h}, c);
    return;
  }
  const float k = static_cast<float>(rad);
  renderer.DrawTexture(*CornerTexture(rad, 0), {x0, y0, k, k}, c);
  renderer.DrawTexture(*CornerTexture(rad, 1), {x1 - k, y0, k, k}, c);
  renderer.DrawTexture(*CornerTexture(rad, 2), {x0, y1 - k, k, k}, c);
  renderer.DrawTexture(*CornerTexture(rad, 3), {x1 - k, y1 - k, k, k}, c);
  if (w > 2 * k) {
    renderer.FillRect({x0 + k, y0, w - 2 * k, k}, c);
    renderer.FillRect({x0 + k, y1 - k, w - 2 * k, k}, c);
  }
  // A 100x60 rectangle at radius 30 has no middle band, because its corners already fill the
  // height.
  if (h > 2 * k) renderer.FillRect({x0, y0 + k, w, h - 2 * k}, c);
}

}  // namespace vorna
