#include "pieces/SBlockController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

// A block built the way the scene builds one: "Sprite_Glow" and "Block" under the cell, the
// controller added last so that it finds both when it wakes.
struct Cell {
  SceneObject* obj = nullptr;
  SceneObject* glow = nullptr;
  SpriteRenderer* sprite = nullptr;
  SBlockController* block = nullptr;

  static void Build(SceneObject* obj, Color base, bool glowShown) {
    SceneObject* glow = obj->AddChild("Sprite_Glow");
    glow->AddComponent<SpriteRenderer>(Textures::White(), Color{1, 1, 1, 0.3f}, Vec2{1.2f, 1.2f});
    glow->SetActive(glowShown);
    obj->AddChild("Block")->AddComponent<SpriteRenderer>(Textures::White(), base, Vec2{1, 1});
    obj->AddComponent<SBlockController>()->isShowGlow = glowShown;
  }

  Cell(Engine& engine, Color base, Vec3 scale = {0.7f, 0.7f, 0.7f}, bool glowShown = false) {
    obj = engine.CreateObject("Block_4_4");
    obj->SetLocalScale(scale);
    Build(obj, base, glowShown);
    Bind();
  }
  explicit Cell(SceneObject* existing) : obj(existing) { Bind(); }

  void Bind() {
    glow = obj->FindChild("Sprite_Glow");
    sprite = obj->FindChild("Block")->GetComponent<SpriteRenderer>();
    block = obj->GetComponent<SBlockController>();
  }
};

const Color kBase{0.15f, 0.17f, 0.26f, 1.0f};

Color Rgba(float r, float g, float b, float a) {
  return {r, g, b, a};
}

}  // namespace

TEST(SBlockController, ColorSelfPaintsAtOnceAndShowsTheGlowOnTheNextFrame) {
  test::Harness h;
  Cell cell(h.engine(), kBase);
  h.Step(1);
  ASSERT_FALSE(cell.glow->activeSelf());

  cell.block->ColorSelf({200, 0, 0, 255});
  EXPECT_EQ(cell.sprite->color(), Rgba(200 / 255.0f, 0, 0, 1));
  EXPECT_TRUE(cell.block->isShowGlow);
  EXPECT_FALSE(cell.glow->activeSelf()) << "the glow follows the flag only at the next frame";
  h.Step(1);
  EXPECT_TRUE(cell.glow->activeSelf());
  // The unpainted look is remembered from when the block woke, not from the last paint.
  EXPECT_EQ(cell.block->baseColor(), kBase);
}

TEST(SBlockController, ChangeAlphaKeepsColourAndGlow) {
  test::Harness h;
  Cell cell(h.engine(), kBase);
  cell.block->ColorSelf({200, 0, 0, 255});
  h.Step(1);

  cell.block->ChangeAlpha(80);
  EXPECT_EQ(cell.sprite->color(), Rgba(200 / 255.0f, 0, 0, 80 / 255.0f));
  h.Step(3);
  EXPECT_TRUE(cell.glow->activeSelf()) << "a dimmed block keeps its glow";

  cell.block->ChangeAlpha(255);
  EXPECT_EQ(cell.sprite->color(), Rgba(200 / 255.0f, 0, 0, 1));
  h.Step(1);
  EXPECT_TRUE(cell.glow->activeSelf());
  EXPECT_TRUE(cell.block->isShowGlow);
}

TEST(SBlockController, ChangeAlphaRoundsEachChannelToAByteFirst) {
  struct Case {
    float channel;
    int byte;
  };
  const std::vector<Case> cases = {
      {0.5f, 128},  // 127.5: the tie goes to the even neighbour
      {0.7f, 178},  // 178.49...: just under the half rounds down
      {1.5f, 255},  // clamped from above
      {-0.25f, 0},  // clamped from below
      {1.0f, 255}, {0.0f, 0},
  };
  test::Harness h;
  Cell cell(h.engine(), kBase);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    cell.sprite->SetColor({c.channel, c.channel, c.channel, 0.3f});
    cell.block->ChangeAlpha(200);
    const float want = c.byte / 255.0f;
    EXPECT_EQ(cell.sprite->color(), Rgba(want, want, want, 200 / 255.0f));
  }

  // A colour handed around as bytes survives any number of dimming round trips unchanged.
  for (int b = 0; b <= 255; ++b) {
    const auto v = static_cast<std::uint8_t>(b);
    cell.block->ColorSelf({v, static_cast<std::uint8_t>(255 - b), v, 255});
    cell.block->ChangeAlpha(80);
    cell.block->ChangeAlpha(255);
    ASSERT_EQ(cell.sprite->color().ToBytes(), (Color32{v, static_cast<std::uint8_t>(255 - b), v, 255})) << b;
  }
}

TEST(SBlockController, GlowFollowsTheFlagOnlyWhenTheyDiffer) {
  test::Harness h;
  Cell cell(h.engine(), kBase);
  struct Step {
    const char* what;
    std::vector<bool> flagsBeforeTheFrame;
    bool glowAfter;
  };
  // Each row sets the flag to the listed values in turn within one frame, then runs one frame.
  const std::vector<Step> steps = {
      {"hidden, flag already false", {false}, false},
      {"flag up", {true}, true},
      {"shown, flag already true", {true}, true},
      {"down and up again before the frame", {false, true}, true},
      {"flag down", {false}, false},
      {"up and down again before the frame", {true, false}, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const bool before = cell.glow->activeSelf();
    for (bool f : s.flagsBeforeTheFrame) cell.block->isShowGlow = f;
    EXPECT_EQ(cell.glow->activeSelf(), before) << "nothing changes before the frame runs";
    h.Step(1);
    EXPECT_EQ(cell.glow->activeSelf(), s.glowAfter);
  }

  // A template whose glow starts shown while its flag says hidden is put right on the first frame.
  Cell lit(h.engine(), kBase);
  lit.glow->SetActive(true);
  h.Step(1);
  EXPECT_FALSE(lit.glow->activeSelf());
}

TEST(SBlockController, ClearingEndsInTheEmptyLookWhateverCameBefore) {
  struct Case {
    const char* name;
    Vec3 scale;
    bool painted;
    bool dimmed;
    bool glowShown;
    int clears;  // a cell where a full row crosses a full column is cleared twice in one frame
  };
  const std::vector<Case> cases = {
      {"painted cell at rest", {0.7f, 0.7f, 0.7f}, true, false, true, 1},
      {"painted and dimmed, full size", {1, 1, 1}, true, true, true, 1},
      {"unpainted, odd scale, glow from the template", {0.4f, 0.5f, 0.9f}, false, false, true, 1},
      {"unpainted and plain", {0.7f, 0.7f, 0.7f}, false, false, false, 1},
      {"painted, where a row crosses a column", {0.7f, 0.7f, 0.7f}, true, false, true, 2},
  };
  // A base colour that is not opaque shows that the clear ends fully opaque, not at the base alpha.
  const Color base{0.1f, 0.2f, 0.3f, 0.6f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h;
    Cell cell(h.engine(), base, c.scale, c.glowShown);
    if (c.painted) cell.block->ColorSelf({0, 175, 200, 255});
    if (c.dimmed) cell.block->ChangeAlpha(80);
    h.Step(1);

    for (int i = 0; i < c.clears; ++i) cell.block->StartTask(cell.block->DestroyLogic());
    h.Step(1);  // the task's wait: the animation starts here
    h.StepSeconds(0.45);
    EXPECT_EQ(cell.obj->localScale(), Vec3(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(cell.sprite->color(), Rgba(base.r, base.g, base.b, 1));
    EXPECT_FALSE(cell.block->isShowGlow);
    EXPECT_FALSE(cell.glow->activeSelf());
    EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u) << "nothing keeps running after the clear";

    // The cell can be painted again and shows the new colour with its glow.
    cell.block->ColorSelf({200, 0, 0, 255});
    h.Step(1);
    EXPECT_EQ(cell.sprite->color(), Rgba(200 / 255.0f, 0, 0, 1));
    EXPECT_TRUE(cell.glow->activeSelf());
  }
}

TEST(SBlockController, ClearingTimeline) {
  test::Harness h;
  const Color base{0.1f, 0.2f, 0.3f, 0.6f};
  Cell cell(h.engine(), base, {0.7f, 0.7f, 0.7f});
  cell.block->ColorSelf({200, 0, 0, 255});
  h.Step(1);
  cell.block->StartTask(cell.block->DestroyLogic());
  EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u) << "the animation waits one frame";
  // The frame after the call starts the animation and already advances it by that frame, so
  // from here on the animation's clock equals the time stepped since the call.

  // Up to 0.2 s the cell swells and fades to half, still in its painted colour with its glow.
  h.StepSeconds(0.2);
  EXPECT_GT(cell.obj->localScale().x, 0.85f);
  EXPECT_LT(cell.obj->localScale().x, 0.93f);
  EXPECT_NEAR(cell.sprite->color().a, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(cell.sprite->color().r, 200 / 255.0f);
  EXPECT_TRUE(cell.glow->activeSelf());

  // Just before 0.25 s nothing has switched yet.
  h.StepSeconds(0.05 - 1.0 / 60);
  EXPECT_FLOAT_EQ(cell.sprite->color().r, 200 / 255.0f);
  EXPECT_TRUE(cell.block->isShowGlow);
  const float swollen = cell.obj->localScale().x;

  // Just after it: the base colour is back, its alpha rising from the base alpha, and the glow
  // is gone.
  h.Step(2);
  const Color now = cell.sprite->color();
  EXPECT_EQ((Color{now.r, now.g, now.b, 1}), Rgba(base.r, base.g, base.b, 1));
  EXPECT_GE(now.a, base.a);
  EXPECT_LT(now.a, 0.7f);
  EXPECT_FALSE(cell.block->isShowGlow);
  EXPECT_FALSE(cell.glow->activeSelf());

  // At 0.3 s the swell would end; the shrink has already taken over and is not undone.
  h.StepSeconds(0.05 - 1.0 / 60);
  const float at030 = cell.obj->localScale().x;
  EXPECT_GT(at030, 0.7f);
  EXPECT_LT(at030, swollen);
  h.Step(1);
  EXPECT_LT(cell.obj->localScale().x, at030) << "no pop back towards 0.93 when the swell ends";

  // From 0.35 s on the cell is at 0.7 on all axes; the alpha is still climbing back to 1.
  h.StepSeconds(0.05 - 1.0 / 60);
  EXPECT_EQ(cell.obj->localScale(), Vec3(0.7f, 0.7f, 0.7f));
  EXPECT_GT(cell.sprite->color().a, 0.6f);
  EXPECT_LT(cell.sprite->color().a, 1.0f);
  h.StepSeconds(0.1);
  EXPECT_EQ(cell.sprite->color(), Rgba(base.r, base.g, base.b, 1));
  EXPECT_EQ(cell.obj->localScale(), Vec3(0.7f, 0.7f, 0.7f));
}

TEST(SBlockController, CellRemovedWhileClearingLeavesNothingBehind) {
  // A scene load can end the game in the middle of a clear; the animation must die quietly with
  // the cell, before and after its colour switch.
  for (double when : {0.1, 0.3}) {
    SCOPED_TRACE(when);
    test::Harness h;
    Cell cell(h.engine(), kBase);
    cell.block->ColorSelf({200, 0, 0, 255});
    cell.block->StartTask(cell.block->DestroyLogic());
    h.Step(1);
    h.StepSeconds(when);
    ASSERT_GT(h.engine().tweens().ActiveCount(), 0u);
    h.engine().DestroyNow(cell.obj);
    h.StepSeconds(0.5);
    EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u);
    EXPECT_EQ(h.engine().TaskCount(), 0u);
  }
}

TEST(SBlockController, CopyOfATemplatePaintsItsOwnSprite) {
  test::Harness h;
  SceneObject tmpl("Block_0");
  Cell::Build(&tmpl, kBase, false);
  Cell proto(&tmpl);

  Cell copy(h.engine().Instantiate(tmpl, nullptr));
  copy.block->ColorSelf({15, 0, 175, 255});
  copy.block->ChangeAlpha(80);
  h.Step(1);
  EXPECT_EQ(copy.sprite->color(), Rgba(15 / 255.0f, 0, 175 / 255.0f, 80 / 255.0f));
  EXPECT_TRUE(copy.glow->activeSelf());
  EXPECT_EQ(proto.sprite->color(), kBase) << "painting a copy must not reach into its template";
  EXPECT_FALSE(proto.glow->activeSelf());
  EXPECT_EQ(copy.block->baseColor(), kBase);
}
