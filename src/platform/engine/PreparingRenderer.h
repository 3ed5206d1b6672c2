#pragma once

#include <optional>

#include "platform/engine/Renderer.h"

namespace vorna {

// Takes a frame's drawing and draws none of it: each texture that would show is handed to the
// target's Prepare instead, so that a later frame drawing the same things finds them made. It
// draws pixels when the target does, so that widgets make what they keep for drawing (a text's
// raster) as they would for a real frame.
class PreparingRenderer : public Renderer {
 public:
  explicit PreparingRenderer(Renderer& target) : target_(target) {}
  int width() const override { return target_.width(); }
  int height() const override { return target_.height(); }
  void Clear(Color) override {}
  void DrawTexture(const Texture& texture, const RectF& dst, Color tint) override;
  void FillRect(const RectF&, Color) override {}
  void SetClip(std::optional<RectI> clip) override { clip_ = clip; }
  void Present() override {}
  bool ReadPixels(const RectI&, ImageRGB&) override { return false; }
  bool DrawsPixels() const override { return target_.DrawsPixels(); }
  // Textures handed on so far.
  int prepared() const { return prepared_; }

 private:
  Renderer& target_;
  std::optional<RectI> clip_;
  int prepared_ = 0;
};

}  // namespace vorna
