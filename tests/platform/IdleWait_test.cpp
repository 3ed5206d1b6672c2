// Waits that let the desktop loop sleep: a network reply or a snooze wakes the loop itself, and the
// idle wait returns as soon as there is something to do.
#include "platform/backends/desktop/IdleWait.h"

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends/desktop/HttpClient.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/RawHttpServer.h"
#include "support/Harness.h"

using namespace vorna;
using vorna::test::RawHttpServer;

namespace {

class Host : public ComponentOf<Host> {};

// Both parameters are references, and the coroutine frame stores them as references, so the
// caller's flag and trace must outlive the task. The predicate reads the flag afresh on each call,
// so setting it from outside is enough to end the wait.
FrameTask AwaitOutside(bool& ready, std::vector<std::string>& trace) {
  co_await WaitOutside{[&ready] { return ready; }};
  trace.push_back("resumed");
}

FrameTask Snoozing(double seconds, std::vector<std::string>& trace) {
  co_await Snooze{seconds};
  trace.push_back("woke");
}

// Uses the steady clock, so a change of the wall clock can't bend the measured wait; the result is
// cut down to whole milliseconds.
long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

// Holds SDL's event subsystem for one test. Tests declare it first, so it is destroyed last, after
// the client and the harness. They check ok before going on, because a constructor can't return
// SDL's failure.
class SdlEvents {
 public:
  SdlEvents() { ok = SDL_Init(SDL_INIT_EVENTS) == 0; }
  ~SdlEvents() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
  bool ok = false;
};

// An empty WhyAwake means that nothing in the engine asks for another frame.
TEST(QuietWaits, WaitOutsideKeepsNoFramesUntilItsConditionHolds) {
  test::Harness h;
  Engine& e = h.engine();
  auto* host = e.CreateObject("Host")->AddComponent<Host>();
  bool ready = false;
  std::vector<std::string> trace;
  host->StartTask(AwaitOutside(ready, trace));
  h.Step(3);
  EXPECT_EQ(e.WhyAwake(), "");
  EXPECT_TRUE(trace.empty());
  ready = true;  // what a reply's completion does between frames
  // No frame ran since the flag changed, so WhyAwake must test the waiting condition itself; a
  // loop that is asleep could not otherwise learn that the task can go on.
  EXPECT_EQ(e.WhyAwake(), "frame task of Host");
  h.Step();
  EXPECT_EQ(trace, std::vector<std::string>{"resumed"});
  EXPECT_EQ(e.WhyAwake(), "");
}

TEST(QuietWaits, SnoozeSleepsTheLoopAndTellsHowLong) {
  test::Harness h;
  Engine& e = h.engine();
  // A negative answer means that no snooze is pending; zero can't serve for that, as it would read
  // as one due now.
  EXPECT_LT(e.SecondsToNextSnooze(), 0);
  auto* host = e.CreateObject("Host")->AddComponent<Host>();
  std::vector<std::string> trace;
  h.Step();
  host->StartTask(Snoozing(2.0, trace));
  // Started second but due first: the loop must be told of the nearest snooze, not the oldest.
  host->StartTask(Snoozing(0.5, trace));
  EXPECT_EQ(e.WhyAwake(), "");
  EXPECT_NEAR(e.SecondsToNextSnooze(), 0.5, 1e-6);
  h.StepSeconds(0.25);
  EXPECT_NEAR(e.SecondsToNextSnooze(), 0.25, 0.02);
  EXPECT_EQ(e.WhyAwake(), "");
  h.StepSeconds(0.3);
  EXPECT_EQ(trace, std::vector<std::string>{"woke"});
  // 0.25 + 0.3 = 0.55 s have passed, so the 0.5 s snooze is over and the other has 2.0 - 0.55 =
  // 1.45 s left. The tolerance allows for time advancing in whole frames.
  EXPECT_NEAR(e.SecondsToNextSnooze(), 1.45, 0.02);
  h.StepSeconds(1.5);
  EXPECT_EQ(trace, (std::vector<std::string>{"woke", "woke"}));
  EXPECT_LT(e.SecondsToNextSnooze(), 0);
}

TEST(QuietWaits, RealTimeSnoozeCountsALongSleepInFull) {
  // On the desktop a frame's step is capped at 0.1 s; a snooze still ends after its real seconds.
  test::Harness h;
  Engine& e = h.engine();
  // With no fixed step, the seconds passed to Frame are what counts.
  e.SetFixedStep(0);
  auto* host = e.CreateObject("Host")->AddComponent<Host>();
  std::vector<std::string> trace;
  host->StartTask(Snoozing(3.0, trace));
  // Leaves 3.0 - 2.0 = 1.0 s. Counting only the capped step would leave 2.9 s and wake the task
  // far too late.
  e.Frame(2.0f);  // the loop slept two seconds
  EXPECT_TRUE(trace.empty());
  EXPECT_NEAR(e.SecondsToNextSnooze(), 1.0, 1e-3);
  e.Frame(1.0f);
  EXPECT_EQ(trace, std::vector<std::string>{"woke"});
}

// No frame is stepped here, so the completion has to run inside WaitForWork itself. The loop
// allows for waits that return early for some other reason, and its count keeps a lost reply from
// hanging the test.
TEST(IdleWait, ReturnsWhenATransferEndsWithItsCompletionAlreadyRun) {
  SdlEvents sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  RawHttpServer server(RawHttpServer::ReplyAfter(200, RawHttpServer::Response(200, "text/plain", "late")));
  test::Harness h;
  HttpClient client;
  HttpRequest request = client.PostForm(server.Url("/QueryRecord"), {{"a", "1"}});
  bool completed = false;
  request.OnComplete([&] { completed = true; });
  // A generous limit: the transfer, not the limit, must end the wait.
  for (int i = 0; i < 50 && !completed; ++i) WaitForWork(h.engine(), &client, nullptr, 10'000);
  EXPECT_TRUE(completed);
  EXPECT_EQ(request.Result().body, "late");
  EXPECT_FALSE(client.HasPending());
}

// The server never answers, so the transfer stays pending and can't be what ends the wait. The
// event is pushed beforehand, so the wait must notice what is already queued, not just what
// arrives later.
TEST(IdleWait, QueuedEventEndsTheWaitAndStaysQueued) {
  SdlEvents sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  RawHttpServer server(RawHttpServer::Silence());
  test::Harness h;
  HttpClient client;
  HttpRequest request = client.PostForm(server.Url("/QueryRecord"), {{"a", "1"}});
  SDL_Event pushed{};
  pushed.type = SDL_USEREVENT;
  pushed.user.code = 42;
  ASSERT_EQ(SDL_PushEvent(&pushed), 1);
  // Rules out the engine as the reason for an early return.
  ASSERT_EQ(h.engine().WhyAwake(), "");
  const auto start = std::chrono::steady_clock::now();
  WaitForWork(h.engine(), &client, nullptr, 20'000);
  EXPECT_LT(MsSince(start), 10'000);  // far below the limit: the event, not the limit, ended it
  EXPECT_TRUE(client.HasPending());
  SDL_Event got{};
  bool found = false;
  // Empties the queue, since SDL may have put events of its own beside the pushed one; the code 42
  // picks out ours.
  while (SDL_PollEvent(&got))
    if (got.type == SDL_USEREVENT && got.user.code == 42) found = true;
  EXPECT_TRUE(found);
}

// Three things could end this wait: the silent transfer, the 20 s limit and the 0.2 s snooze. The
// two time bounds and the pending check leave the snooze.
TEST(IdleWait, DueSnoozeEndsTheWaitWhileATransferIsPending) {
  SdlEvents sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  RawHttpServer server(RawHttpServer::Silence());
  test::Harness h;
  auto* host = h.engine().CreateObject("Host")->AddComponent<Host>();
  h.Step();
  std::vector<std::string> trace;
  host->StartTask(Snoozing(0.2, trace));
  HttpClient client;
  HttpRequest request = client.PostForm(server.Url("/QueryRecord"), {{"a", "1"}});
  ASSERT_EQ(h.engine().WhyAwake(), "");
  const auto start = std::chrono::steady_clock::now();
  WaitForWork(h.engine(), &client, nullptr, 20'000);
  // It slept until the snooze was due, and no longer.
  EXPECT_GE(MsSince(start), 150);
  EXPECT_LT(MsSince(start), 10'000);
  EXPECT_TRUE(client.HasPending());
}

}  // namespace
