/*
 * Paints, fades and animates one block through the sprite of its face child, and shows or hides
 * its glow child. The other methods only set isShowGlow; Update carries it over to the child.
 * Awake has to run first: it finds both children and keeps the starting colour, to which the
 * clearing animation returns.
 */
#include "pieces/SBlockController.h"

#include "flow/ScenePaths.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Tween.h"

using vorna::Color;
using vorna::Color32;

void SBlockController::Awake() {
  _blockObject = gameObject()->FindChild(paths::world::kBlockFace);
  _blockGlowObject = gameObject()->FindChild(paths::world::kBlockGlow);
  if (auto* sprite = blockSprite()) _baseColor = sprite->color();
}

vorna::SpriteRenderer* SBlockController::blockSprite() const {
  return _blockObject ? _blockObject->GetComponent<vorna::SpriteRenderer>() : nullptr;
}

void SBlockController::Update() {
  if (_blockGlowObject && _blockGlowObject->activeInHierarchy() != isShowGlow)
    _blockGlowObject->SetActive(isShowGlow);
}

void SBlockController::ColorSelf(Color32 newColor) {
  if (auto* sprite = blockSprite()) sprite->SetColor(Color::FromBytes(newColor));
  isShowGlow = true;
}

void SBlockController::ChangeAlpha(std::uint8_t alphaValue) {
  auto* sprite = blockSprite();
  if (!sprite) return;
  Color32 bytes = sprite->color().ToBytes();
  bytes.a = alphaValue;
  sprite->SetColor(Color::FromBytes(bytes));
}

// From 0 s the block shrinks toward 0.93 and fades to 0.5 by 0.2 s. At 0.25 s it takes its base
// colour and loses the glow, then shrinks to 0.7 by 0.35 s and fades to 1.0 by 0.45 s. The scale
// is not put back here.
vorna::FrameTask SBlockController::DestroyLogic() {
  co_await vorna::NextFrame{};
  vorna::SpriteRenderer* sprite = blockSprite();
  if (!sprite) co_return;
  vorna::SceneObject* self = gameObject();
  auto seq = vorna::Sequence::Create(self);
  // Both scale animations run between 0.25 s and 0.3 s; the later one is applied last, so it wins.
  seq->Insert(0.0f, vorna::Tween::Scale(self, 0.93f, 0.3f))
      .Insert(0.0f, vorna::Tween::Fade(sprite, 0.5f, 0.2f))
      .InsertCallback(0.25f,
                      [this, sprite] {
                        // Back to the empty look: the fade that follows starts from the base alpha.
                        sprite->SetColor(_baseColor);
                        isShowGlow = false;
                      })
      .Insert(0.25f, vorna::Tween::Scale(self, 0.7f, 0.1f))
      .Insert(0.25f, vorna::Tween::Fade(sprite, 1.0f, 0.2f));
  seq->Play();
}
