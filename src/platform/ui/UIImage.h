#pragma once

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Texture.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

// A filled rectangle: a plain colour, optionally with rounded corners, or a sprite tinted by the
// colour. Blocks presses by default, as a panel's background should.
class UIImage : public ComponentOf<UIImage>, public UIWidget {
 public:
  UIImage() = default;
  explicit UIImage(Color color, float cornerRadius = 0) : color(color), cornerRadius(cornerRadius) {}
  UIImage(TexturePtr sprite, Color color = {}) : color(color), sprite_(std::move(sprite)) {}

  Color color{};
  // Corner radius in reference pixels for an image without a sprite (a sprite brings its own shape).
  float cornerRadius = 0;
  // Fits a sprite inside the rectangle keeping its proportions, centred.
  bool preserveAspect = false;
  bool raycastTarget = true;

  const TexturePtr& sprite() const { return sprite_; }
  void SetSprite(TexturePtr sprite) { sprite_ = std::move(sprite); }

  void Draw(Renderer& renderer, const UIFrame& frame) override;
  bool BlocksPointer() const override { return raycastTarget; }

  // The four antialiased quarter discs, top-left, top-right, bottom-left, bottom-right, of a
  // corner `radius` pixels across; made once per radius.
  static const TexturePtr& CornerTexture(int radius, int corner);

 private:
  TexturePtr sprite_;
};

}  // namespace vorna
