/*
 * Checks animations by stepping a test harness frame by frame and comparing positions, scales,
 * colours and callback frames with hand-worked values. Each test builds its own harness, creates
 * objects in that harness's engine, starts tweens or a sequence with Play, and reads the result
 * after a number of steps. Sixty steps make one second, so durations convert directly into frame
 * counts.
 */
#include "platform/engine/Tween.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "support/Harness.h"

using namespace vorna;

TEST(Tween, MoveEasesOutAndEndsExactlyOnTarget) {
  test::Harness h;
  SceneObject* obj = h.engine().CreateObject("Shape");
  obj->SetPosition({0, 0, 5});
  Tween::Move(obj, {1.3f, -2.7f, 5}, 0.5f)->Play();
  h.Step(15);  // half the time: out-quad has covered three quarters of the way
  // Out-quad gives 1 - (1 - t)^2, so t = 0.5 yields 0.75: x is 0.975 and y is -2.025 on the way
  // from zero.
  EXPECT_NEAR(obj->position().x, 1.3f * 0.75f, 1e-4);
  EXPECT_NEAR(obj->position().y, -2.7f * 0.75f, 1e-4);
  h.Step(15);
  // Compared without tolerance: the last step must land on the target itself, not on a rounded
  // neighbour.
  EXPECT_EQ(obj->position(), Vec3(1.3f, -2.7f, 5));
  EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u);
}

TEST(Tween, KindsWriteOnlyWhatTheyAnimate) {
  test::Harness h;
  SceneObject* obj = h.engine().CreateObject("Block");
  obj->SetPosition({1, 2, 3});
  auto* sprite = obj->AddComponent<SpriteRenderer>(Textures::White(), Color{0.2f, 0.4f, 0.6f, 1}, Vec2{1, 1});
  std::vector<float> reported;
  Tween::MoveY(obj, -1, 0.1f)->Play();
  Tween::Scale(obj, 0.7f, 0.1f)->Play();
  Tween::Fade(sprite, 0.5f, 0.1f)->Play();
  Tween::Number(obj, 10, 27, 0.1f, [&](float v) { reported.push_back(v); })->Play();
  h.Step(6);
  // MoveY changes y alone, so x = 1 and z = 3 survive from SetPosition.
  EXPECT_EQ(obj->position(), Vec3(1, -1, 3));
  EXPECT_EQ(obj->localScale(), Vec3(0.7f, 0.7f, 0.7f));
  EXPECT_EQ(sprite->color(), (Color{0.2f, 0.4f, 0.6f, 0.5f}));
  // 0.1 s is six frames with one report each. The first comes after a step, not at Play, so it is
  // already above 10.
  ASSERT_EQ(reported.size(), 6u);
  EXPECT_GT(reported.front(), 10.0f);
  EXPECT_EQ(reported.back(), 27.0f);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST(Tween, SequenceRunsAppendJoinIntervalAndCallbacksOnTime) {
  test::Harness h;
  SceneObject* obj = h.engine().CreateObject("Cell");
  auto* sprite = obj->AddComponent<SpriteRenderer>();
  std::vector<std::pair<std::string, long long>> calls;
  auto seq = Sequence::Create(obj);
  seq->Append(Tween::Scale(obj, 0.93f, 0.3f))
      .Join(Tween::Fade(sprite, 0.5f, 0.2f))
      .AppendInterval(0.1f)
      .AppendCallback([&] { calls.emplace_back("after", h.frame()); })
      .InsertCallback(0.25f, [&] { calls.emplace_back("at 0.25", h.frame()); });
  seq->OnComplete([&] { calls.emplace_back("done", h.frame()); });
  seq->Play();
  // Scale and the joined fade both start at 0; the interval runs from 0.3 to 0.4. The callback
  // inserted at 0.25 adds no length.
  EXPECT_NEAR(seq->length(), 0.4f, 1e-6);

  h.Step(12);  // 0.2 s: the fade has ended, the scale has not
  EXPECT_FLOAT_EQ(sprite->color().a, 0.5f);
  EXPECT_LT(obj->localScale().x, 1.0f);
  EXPECT_GT(obj->localScale().x, 0.93f);
  h.Step(6);  // 0.3 s
  EXPECT_EQ(obj->localScale(), Vec3(0.93f, 0.93f, 0.93f));
  h.Step(6);  // 0.4 s
  // 0.25 s is frame 15 and 0.4 s is frame 24, where the appended callback has to run before the
  // completion one.
  EXPECT_EQ(calls,
            (std::vector<std::pair<std::string, long long>>{{"at 0.25", 15}, {"after", 24}, {"done", 24}}));
  EXPECT_FALSE(seq->IsPlaying());
}

TEST(Tween, AnimationWhoseTargetDiesIsDroppedWithoutTouchingIt) {
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* parent = e.CreateObject("Shape");
  SceneObject* block = parent->AddChild("Block");
  int reports = 0;
  bool completed = false;
  Tween::Move(block, {5, 5, 0}, 1.0f)->OnComplete([&] { completed = true; })->Play();
  Tween::Number(parent, 0, 1, 1.0f, [&](float) { ++reports; })->Play();
  auto seq = Sequence::Create(parent);
  int seqCalls = 0;
  seq->AppendInterval(0.5f).AppendCallback([&] { ++seqCalls; });
  seq->Play();
  h.Step(10);
  EXPECT_EQ(e.tweens().ActiveCount(), 3u);
  int reportsBefore = reports;
  e.DestroyNow(parent);  // kills the animations of the object and of its children
  // Seventy frames in total pass the end of all three animations, so a survivor would have
  // reported or completed by now.
  h.Step(60);
  EXPECT_EQ(reports, reportsBefore);
  EXPECT_FALSE(completed);
  EXPECT_EQ(seqCalls, 0);
  EXPECT_EQ(e.tweens().ActiveCount(), 0u);
}

TEST(Tween, KilledAnimationStopsWhereItWas) {
  test::Harness h;
  SceneObject* obj = h.engine().CreateObject("A");
  auto t = Tween::MoveX(obj, 10, 1.0f)->Play();
  h.Step(6);
  float x = obj->position().x;
  t->Kill();
  h.Step(60);
  // Exact equality shows that Kill neither jumps to 10 nor returns to the start.
  EXPECT_EQ(obj->position().x, x);
}
