#include "platform/engine/FrameTask.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

class Host : public ComponentOf<Host> {};

struct Flag {
  bool* destroyed;
  ~Flag() { *destroyed = true; }
};

FrameTask WaitFrames(Engine& e, long long* resumedAt) {
  co_await NextFrame{};
  resumedAt[0] = e.time().frame;
  co_await NextFrame{};
  resumedAt[1] = e.time().frame;
}

FrameTask WaitHalfSecond(Engine& e, long long* resumedAt) {
  co_await WaitSeconds{0.5};
  *resumedAt = e.time().frame;
}

FrameTask WaitEndOfFrame(Engine& e, NullRenderer& r, long long* frame, long long* presented) {
  co_await EndOfFrame{};
  *frame = e.time().frame;
  *presented = r.frames();
}

FrameTask Child(Engine& e, long long* endedAt) {
  co_await WaitSeconds{0.1};
  *endedAt = e.time().frame;
}

FrameTask Parent(Component* self, Engine& e, long long* childEnded, long long* parentResumed) {
  co_await self->StartTask(Child(e, childEnded));
  *parentResumed = e.time().frame;
}

FrameTask Forever(bool* destroyed, int* steps) {
  Flag flag{destroyed};
  for (;;) {
    ++*steps;
    co_await NextFrame{};
  }
}

}  // namespace

TEST(FrameTask, EachWaitResumesInTheExpectedFrame) {
  test::Harness h;
  Engine& e = h.engine();
  auto* host = e.CreateObject("Host")->AddComponent<Host>();
  h.Step(1);  // frame 1 done

  long long frames[2] = {0, 0};
  host->StartTask(WaitFrames(e, frames));  // started between frames 1 and 2
  long long half = 0;
  host->StartTask(WaitHalfSecond(e, &half));
  long long eofFrame = 0, presented = -1;
  auto& nullR = static_cast<NullRenderer&>(h.renderer());
  host->StartTask(WaitEndOfFrame(e, nullR, &eofFrame, &presented));

  h.Step(1);
  EXPECT_EQ(frames[0], 2);
  EXPECT_EQ(eofFrame, 2);
  EXPECT_EQ(presented, 1);  // frame 2 was drawn but not yet presented
  h.Step(1);
  EXPECT_EQ(frames[1], 3);
  h.Step(27);
  EXPECT_EQ(half, 0);
  h.Step(1);  // 30 frames after the wait began at frame 1's clock
  EXPECT_EQ(half, 31);
  EXPECT_EQ(e.TaskCount(), 0u);
}

TEST(FrameTask, AwaitingAnotherTaskResumesInTheFrameItEnds) {
  test::Harness h;
  Engine& e = h.engine();
  auto* host = e.CreateObject("Host")->AddComponent<Host>();
  long long childEnded = 0, parentResumed = 0;
  TaskRef parent = host->StartTask(Parent(host, e, &childEnded, &parentResumed));
  EXPECT_FALSE(parent.IsDone());
  h.Step(6);
  EXPECT_EQ(childEnded, 6);
  EXPECT_EQ(parentResumed, 6);
  EXPECT_TRUE(parent.IsDone());
}

TEST(FrameTask, DestroyingTheOwnerDestroysTheCoroutineAndItsLocals) {
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* obj = e.CreateObject("Host");
  auto* host = obj->AddComponent<Host>();
  bool destroyed = false;
  int steps = 0;
  TaskRef t = host->StartTask(Forever(&destroyed, &steps));
  EXPECT_EQ(steps, 1);  // ran to its first wait at once
  h.Step(3);
  EXPECT_EQ(steps, 4);
  e.DestroyNow(obj);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(t.IsDone());
  h.Step(3);
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(e.TaskCount(), 0u);
}

TEST(FrameTask, TaskThatDestroysItsOwnObjectFinishesItsStepSafely) {
  struct Bomb : ComponentOf<Bomb> {
    bool localGone = false;
    int afterDestroy = 0;
    FrameTask Run() {
      Flag flag{&localGone};
      co_await NextFrame{};
      engine()->DestroyNow(gameObject());
      ++afterDestroy;  // still on the stack: this runs, the next wait ends the task
      co_await NextFrame{};
      ++afterDestroy;
    }
  };
  test::Harness h;
  auto* bomb = h.engine().CreateObject("Bomb")->AddComponent<Bomb>();
  bool* gone = &bomb->localGone;
  int* after = &bomb->afterDestroy;
  bomb->StartTask(bomb->Run());
  // The component's memory is released at the end of the frame; read the results inside it.
  bool goneSeen = false;
  int afterSeen = -1;
  Registration read = h.engine().AddBeforePresentHook([&] {
    if (h.engine().time().frame == 1) {
      goneSeen = *gone;
      afterSeen = *after;
    }
  });
  h.Step(2);
  EXPECT_TRUE(goneSeen);
  EXPECT_EQ(afterSeen, 1);
  EXPECT_EQ(h.engine().TaskCount(), 0u);
}

TEST(FrameTask, WaitUntilChecksOncePerFrame) {
  test::Harness h;
  auto* host = h.engine().CreateObject("Host")->AddComponent<Host>();
  bool ready = false;
  long long resumed = 0;
  Engine& e = h.engine();
  auto task = [](Engine& e, bool* ready, long long* resumed) -> FrameTask {
    co_await WaitUntil{[ready] { return *ready; }};
    *resumed = e.time().frame;
  };
  host->StartTask(task(e, &ready, &resumed));
  h.Step(5);
  EXPECT_EQ(resumed, 0);
  EXPECT_TRUE(e.WantsFrames());
  ready = true;
  h.Step(1);
  EXPECT_EQ(resumed, 6);
}

TEST(FrameTask, TemplatesAndDeadComponentsRunNothing) {
  SceneObject tmpl("Template");
  auto* host = tmpl.AddComponent<Host>();
  bool destroyed = false;
  int steps = 0;
  TaskRef t = host->StartTask(Forever(&destroyed, &steps));
  EXPECT_EQ(steps, 0);
  EXPECT_FALSE(destroyed);  // dropped before its body ever ran: no local was made
  EXPECT_TRUE(t.IsDone());
}
