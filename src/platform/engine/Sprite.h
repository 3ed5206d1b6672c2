#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Texture.h"

namespace vorna {

// Draws a texture centred on its object, `size` world units across at scale 1, tinted by `color`.
// Lower sorting orders are drawn first; equal orders keep scene-tree order.
class SpriteRenderer : public ComponentOf<SpriteRenderer> {
 public:
  SpriteRenderer() = default;
  SpriteRenderer(TexturePtr texture, Color color, Vec2 size, int order = 0)
      : texture_(std::move(texture)), color_(color), size_(size), order_(order) {}

  const TexturePtr& texture() const { return texture_; }
  void SetTexture(TexturePtr t) { texture_ = std::move(t); }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  Vec2 size() const { return size_; }
  void SetSize(Vec2 s) { size_ = s; }
  int sortingOrder() const { return order_; }
  void SetSortingOrder(int o) { order_ = o; }

 private:
  TexturePtr texture_ = Textures::White();
  Color color_{};
  Vec2 size_{1, 1};
  int order_ = 0;
};

}  // namespace vorna
