#include "platform/engine/PreparingRenderer.h"

namespace vorna {

void PreparingRenderer::DrawTexture(const Texture& texture, const RectF& dst, Color tint) {
  // What a clip or the screen's edge hides would not be drawn: nothing to make for it.
  const RectF bounds = clip_ ? RectF{float(clip_->x), float(clip_->y), float(clip_->w), float(clip_->h)}
                             : RectF{0, 0, float(width()), float(height())};
  if (tint.a <= 0 || dst.w <= 0 || dst.h <= 0 || dst.x >= bounds.x + bounds.w ||
      dst.y >= bounds.y + bounds.h || dst.x + dst.w <= bounds.x || dst.y + dst.h <= bounds.y)
    return;
  target_.Prepare(texture, dst, tint);
  ++prepared_;
}

}  // namespace vorna
