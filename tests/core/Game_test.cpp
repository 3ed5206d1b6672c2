// A run of the game as any platform's loop steps it: Start once, Step a frame at a time, Stop
// once, with the platform asked for each service and nothing blocking anywhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Platform.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/NullTextInput.h"
#include "platform/engine/Renderer.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/share/RecordingShareSheet.h"
#include "platform/share/RecordingUrlOpener.h"

using namespace vorna;

namespace {

// A platform made of the null backends that notes what the game asked of it. Its clock moves a
// frame's time at each Step, as a browser's frame callback would.
struct RecordingPlatform : Platform {
  // Holds the calls in order. Comparing the whole list checks sequence and number at once, so a
  // service opened twice fails the test. The URL opener, share sheet, text input and ads are not
  // noted.
  std::vector<std::string> asked;
  bool opens = true;
  bool quitAfter = false;
  // Zero-based index of the PumpEvents call that reports a quit. The default of -1 never matches,
  // because pumps counts up from 0.
  int quitAtPump = -1;
  int pumps = 0;
  double clock = 0;
  // Shared with the game, so a test can still read what was saved after the run has stopped.
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();

  bool Open() override {
    asked.push_back("open");
    return opens;
  }
  std::filesystem::path DataDir() override { return "/nonexistent/vorna-data"; }
  std::shared_ptr<PreferenceStore> OpenPreferences() override {
    asked.push_back("preferences");
    return prefs;
  }
  std::unique_ptr<AudioDevice> OpenAudio() override {
    asked.push_back("audio");
    return std::make_unique<NullAudioDevice>();
  }
  std::unique_ptr<UrlOpener> MakeUrlOpener() override { return std::make_unique<RecordingUrlOpener>(); }
  std::unique_ptr<ShareSheet> MakeShareSheet() override { return std::make_unique<RecordingShareSheet>(); }
  // The two notes differ so that a test can tell whether the game asked for a screen whose pixels
  // can be read back.
  std::unique_ptr<Renderer> OpenScreen(bool wantsPixels, std::string*) override {
    asked.push_back(wantsPixels ? "screen with pixels" : "screen");
    return std::make_unique<NullRenderer>(540, 960);
  }
  std::unique_ptr<TextInput> MakeTextInput() override { return std::make_unique<NullTextInput>(); }
  std::unique_ptr<AdsSdk> MakeAds(Engine&) override { return nullptr; }
  // The old count is compared and then raised: with quitAtPump at 3, calls 0, 1 and 2 return true
  // and the fourth returns false.
  bool PumpEvents(Engine&) override { return pumps++ != quitAtPump; }
  // Time moves by a sixtieth of a second per call and never follows the real clock, so the runs do
  // not depend on the machine's speed.
  double Now() override {
    clock += 1.0 / 60.0;
    return clock;
  }
};

Options Headless() {
  Options o;
  o.headless = true;
  return o;
}

}  // namespace

TEST(Game, AHeadlessRunWithoutAnEndShowsOneSecondAndAsksForEachServiceOnce) {
  RecordingPlatform platform;
  LogCapture log;
  Game game(platform, Headless());
  ASSERT_TRUE(game.Start());
  int steps = 0;
  while (game.Step()) ++steps;
  // One second at 60 frames a second. The step that completes the sixtieth frame already returns
  // false, so the loop body counts only 59.
  EXPECT_EQ(game.frames(), 60);
  EXPECT_EQ(steps, 59);
  EXPECT_FALSE(game.Step()) << "a finished run stays finished";
  EXPECT_EQ(game.Stop(), 0);
  EXPECT_EQ(platform.asked, (std::vector<std::string>{"open", "preferences", "audio", "screen"}));
  EXPECT_EQ(game.IdleMs(), 0);
}

TEST(Game, TheBotPlaysWholeGamesThroughTheSteppedLoop) {
  RecordingPlatform platform;
  LogCapture log;
  Options options = Headless();
  options.autoplay = 2;
  options.seed = 7;
  Game game(platform, options);
  ASSERT_TRUE(game.Start());
  // Bounds the loop, so a bot that never finishes its games fails the expectation below instead of
  // hanging the test run.
  long long guard = 0;
  while (game.Step() && ++guard < 2'000'000) {
  }
  EXPECT_LT(guard, 2'000'000);
  EXPECT_EQ(game.Stop(), 0);
  EXPECT_EQ(log.CountPrefix("SGameManager -> OnRestartGame"), 2);
  // The best score went to the platform's preferences.
  EXPECT_GT(platform.prefs->GetInt("MAX_SCORE", 0), 0);
}

// Three endings: a platform that does not open gives 1, an unreadable script gives 2, and a quit
// by the player is a normal end with 0. Stop is called after a failed Start too, as it supplies
// the exit code.
TEST(Game, StartsThatFailAndQuitsEndTheRunWithTheirExitCodes) {
  {
    RecordingPlatform platform;
    platform.opens = false;
    Game game(platform, Headless());
    EXPECT_FALSE(game.Start());
    EXPECT_FALSE(game.Step());
    EXPECT_EQ(game.Stop(), 1);
    EXPECT_EQ(platform.asked, (std::vector<std::string>{"open"}));
  }
  {
    Options options = Headless();
    options.script = "/nonexistent/script.txt";
    RecordingPlatform platform;
    Game game(platform, options);
    EXPECT_FALSE(game.Start());
    EXPECT_EQ(game.Stop(), 2);
    EXPECT_TRUE(platform.asked.empty()) << "a bad script stops the run before anything opens";
  }
  {
    RecordingPlatform platform;
    platform.quitAtPump = 3;
    Options options = Headless();
    options.frames = 100;
    Game game(platform, options);
    ASSERT_TRUE(game.Start());
    while (game.Step()) {
    }
    // Three pumps succeeded and the fourth asked to quit, so three frames were run. The limit of
    // 100 is far off and cannot be what ended the run.
    EXPECT_EQ(game.frames(), 3);
    EXPECT_EQ(game.Stop(), 0);
  }
}

// No platform services are installed here, so the null set answers and its PNG writer fails. The
// frames themselves run normally; the failed save alone turns the exit code into 1.
TEST(Game, AScreenshotWithoutAnEncoderIsAnErrorNotASuccess) {
  RecordingPlatform platform;
  LogCapture log;
  Options options = Headless();
  options.frames = 2;
  options.screenshot = "/nonexistent/shot.png";
  Game game(platform, options);
  ASSERT_TRUE(game.Start());
  while (game.Step()) {
  }
  EXPECT_EQ(game.Stop(), 1);
  EXPECT_EQ(platform.asked.back(), "screen with pixels");
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Texts(LogLevel::Error)[0].find("screenshot could not be written"), std::string::npos);
}

TEST(Game, AWindowedRunMaySleepOnlyWhenNothingMoves) {
  RecordingPlatform platform;
  Options options;  // not headless: a loop may sleep
  // Well above the 120 frames stepped first, so the run is still going when its idle time is asked
  // for. A run at its end would not show whether a live loop may sleep.
  options.frames = 400;
  Game game(platform, options);
  ASSERT_TRUE(game.Start());
  while (game.frames() < 120 && game.Step()) {
  }
  EXPECT_FALSE(game.engine()->WantsFrames()) << game.engine()->WhyAwake();
  EXPECT_GT(game.IdleMs(), 0) << "the start screen has settled: the loop may sleep";
  // Even a settled screen sleeps for at most a second at a time.
  EXPECT_LE(game.IdleMs(), 1000);
  // Input waiting for the next frame must be delivered at once, not after a sleep.
  game.engine()->PushPointer(PointerEvent{PointerPhase::Move, 0, {10, 10}});
  EXPECT_EQ(game.IdleMs(), 0);
  // Runs the remaining frames up to the limit, to show that a run which was idle and then woken by
  // input still ends normally.
  while (game.Step()) {
  }
  EXPECT_EQ(game.Stop(), 0);
}
