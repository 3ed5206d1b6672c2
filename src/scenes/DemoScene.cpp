/*
 * Builds a small scene directly from engine primitives: a camera, an 8 by 8 grid of dark cells
 * with coloured blocks on it, and a separate two-block piece. The builder runs once and returns;
 * after that the only motion comes from a coroutine on the piece, which moves its parent object so
 * both blocks travel together.
 */
#include "scenes/DemoScene.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Tween.h"

namespace vorna {

namespace {

// Slides its object left and right for ever.
class DemoSlider : public ComponentOf<DemoSlider> {
 public:
  void Start() override { StartTask(Loop()); }

 private:
  FrameTask Loop() {
    SceneObject* self = gameObject();
    // Read once, before any tween, so both ends of the path stay fixed and rounding can't make the
    // piece drift.
    const float x0 = self->position().x;
    for (;;) {
      Tween::MoveX(self, x0 + 2.4f, 0.8f)->Play();
      // The wait outlasts the 0.8 s tween, so the piece rests for 0.2 s and two tweens never pull
      // on it at once.
      co_await WaitSeconds{1.0};
      Tween::MoveX(self, x0, 0.8f)->Play();
      co_await WaitSeconds{1.0};
    }
  }
};

// A null parent makes the block a root object. The glow draws at order 1, beneath every face at
// order 2.
SceneObject* AddBlock(Engine& engine, SceneObject* parent, float x, float y, Color color, bool glow) {
  SceneObject* block = parent ? parent->AddChild("Block") : engine.CreateObject("Block");
  block->SetLocalPosition({x, y, 0});
  if (glow) {
    SceneObject* g = block->AddChild("Sprite_Glow");
    g->AddComponent<SpriteRenderer>(Textures::Glow(), Color{color.r, color.g, color.b, 0.55f}, Vec2{1.3f, 1.3f}, 1);
  }
  block->AddComponent<SpriteRenderer>(Textures::RoundedBlock(), color, Vec2{0.56f, 0.56f}, 2);
  return block;
}

}  // namespace

void BuildDemoScene(Engine& engine) {
  SceneObject* cam = engine.CreateObject("Main Camera");
  cam->AddComponent<Camera>(4.8f);

  const float pitch = 0.6f;
  SceneObject* board = engine.CreateObject("Board");
  board->SetLocalPosition({0, 1.0f, 0});
  SceneObject* frame = board->AddChild("Frame");
  // The side is 8 * 0.6 + 0.3 = 5.1, which leaves a rim of 0.15 around the cells; order -1 keeps
  // it behind them.
  frame->AddComponent<SpriteRenderer>(Textures::RoundedBlock(), Color{0.11f, 0.12f, 0.19f, 1}, Vec2{8 * pitch + 0.3f, 8 * pitch + 0.3f}, -1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      AddBlock(engine, board, (c - 3.5f) * pitch, (r - 3.5f) * pitch, Color{0.17f, 0.19f, 0.28f, 1}, false);

  const Color palette[] = {{0.98f, 0.36f, 0.40f, 1}, {0.30f, 0.78f, 1.0f, 1}, {1.0f, 0.78f, 0.25f, 1},
                           {0.45f, 0.90f, 0.45f, 1}, {0.72f, 0.45f, 1.0f, 1}};
  int k = 0;
  for (int c = 0; c < 6; ++c) AddBlock(engine, board, (c - 3.5f) * pitch, -3.5f * pitch, palette[k++ % 5], true);
  AddBlock(engine, board, 2.5f * pitch, 0.5f * pitch, palette[4], true);

  SceneObject* mover = engine.CreateObject("Mover");
  mover->SetLocalPosition({-1.2f, -3.4f, 0});
  AddBlock(engine, mover, 0, 0, palette[1], true);
  AddBlock(engine, mover, pitch, 0, palette[1], true);
  mover->AddComponent<DemoSlider>();
}

}  // namespace vorna
