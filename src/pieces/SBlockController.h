#pragma once

#include <cstdint>

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace vorna {
class SpriteRenderer;
}

// One square block on screen: a board cell or a block of a dealt shape. Children "Block" (the
// coloured sprite) and "Sprite_Glow" (shown while the block is painted).
class SBlockController : public vorna::ComponentOf<SBlockController> {
 public:
  // Whether the glow should be visible; the template sets the starting value.
  bool isShowGlow = false;

  void Awake() override;
  void Update() override;

  // Paints the block and lights its glow.
  void ColorSelf(vorna::Color32 newColor);
  // Keeps the colour, replaces the transparency (a byte of 255).
  void ChangeAlpha(std::uint8_t alphaValue);
  // The clearing animation of a board cell; the caller owns the task. The animation runs on by
  // itself after the task ends.
  vorna::FrameTask DestroyLogic();

  vorna::Color baseColor() const { return _baseColor; }
  vorna::SpriteRenderer* blockSprite() const;

 private:
  vorna::Color _baseColor{};
  vorna::Ref<vorna::SceneObject> _blockObject;
  vorna::Ref<vorna::SceneObject> _blockGlowObject;
};
