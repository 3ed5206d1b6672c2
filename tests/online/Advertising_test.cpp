/*
 * Drives the ad manager and its wrapper against a scripted ad service that reports nothing until a
 * test delivers it. Start-up runs a precheck, initialises the service, and loads both placements
 * when the service reports back. A placement counts as ready from its loaded report until its show
 * completes or fails, after which it is loaded again. Results travel from the service to the
 * wrapper, on to the manager and out as game events that a spy records. Many log lines are
 * compared whole and in order, so their wording and sequence are part of what is checked.
 */
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/NimboADSHelper.h"
#include "online/OnlineTestSupport.h"
#include "online/SADSManager.h"
#include "platform/ads/ScriptedAdsSdk.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

using testing::ElementsAre;
using vorna::AdsCompletion;
using vorna::AdsError;
using vorna::LogCapture;
using vorna::LogLevel;
using vorna::ScriptedAdsSdk;
using vorna::test::EventSpy;
using vorna::test::Harness;
using EVENT = SEventManager::EVENT;
using Kind = ScriptedAdsSdk::CallKind;

namespace {

// The manager and the wrapper on one object over a scripted ad service.
class AdsTest : public testing::Test {
 protected:
  // The callbacks, the ad mode and the service pointer are static and outlive a test, so they are
  // reset first. The service is set before Start creates the wrapper that uses it.
  void SetUp() override {
    SEventManager::Reset();
    NimboADSHelper::ResetSharedCallbacks();
    SADSManager::adMode.clear();
    NimboADSHelper::UseSdk(&sdk);
    spy = std::make_unique<EventSpy>(std::vector<EVENT>{EVENT::ADS_PLAY_FINISH, EVENT::ADS_PLAY_SKIPPED,
                                                        EVENT::ADS_PLAY_FAILED, EVENT::ADS_PLAY_CONTINUE});
  }
  void TearDown() override {
    // The engine goes first, so the wrapper is destroyed while the service and the spy still
    // exist. The service pointer is cleared afterwards, since sdk dies with the fixture.
    h.reset();
    spy.reset();
    NimboADSHelper::UseSdk(nullptr);
    NimboADSHelper::ResetSharedCallbacks();
    SEventManager::Reset();
  }

  // Creates the object and runs the first frame, in which the wrapper starts.
  NimboADSHelper& Start(std::string gameId = "5550123", bool developmentBuild = false,
                        bool testMode = false) {
    // Assigning destroys the previous harness, and with it the old manager and wrapper, before new
    // ones are created. That lets a test call Start again for each case.
    h = std::make_unique<Harness>();
    vorna::SceneObject* obj = h->engine().CreateObject("ADSManager");
    manager = obj->AddComponent<SADSManager>();
    wrapper = obj->AddComponent<NimboADSHelper>(std::move(gameId), developmentBuild);
    // Set before the first step, because start-up reads it when choosing the test mode.
    wrapper->enableTestMode = testMode;
    h->Step();
    return *wrapper;
  }

  // Start-up, initialisation and both placements loaded.
  void StartReady() {
    Start();
    // The order matters: both loads are requested only on the initialisation report, so there is
    // nothing to deliver before it. A failed assertion here leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(sdk.DeliverInitializationComplete());
    ASSERT_TRUE(sdk.DeliverLoaded("video"));
    ASSERT_TRUE(sdk.DeliverLoaded("rewardedVideo"));
  }

  // What OnGameOver does.
  void GameOver() {
    if (SADSManager::Instance()->IsNormalReady()) SADSManager::Instance()->ShowNormalADS();
  }

  ScriptedAdsSdk sdk;
  std::unique_ptr<EventSpy> spy;
  std::unique_ptr<Harness> h;
  // Both components belong to the object in the harness, so these pointers dangle once that object
  // is destroyed.
  SADSManager* manager = nullptr;
  NimboADSHelper* wrapper = nullptr;
};

TEST_F(AdsTest, StartUpInitialisesOnceThenLoadsBothPlacements) {
  LogCapture log;
  Start();
  EXPECT_THAT(log.Texts(),
              ElementsAre("Running precheck for Nimbo Ads initialization...",
                          "Precheck done. Initializing Nimbo Ads for game ID 5550123 with test mode "
                          "disabled..."));
  // Initialise is the only call so far: no load is requested before the service reports that it is
  // ready.
  ASSERT_EQ(sdk.Calls().size(), 1u);
  EXPECT_EQ(sdk.Calls()[0].kind, Kind::Initialize);
  EXPECT_EQ(sdk.Calls()[0].gameId, "5550123");
  EXPECT_FALSE(manager->IsNormalReady());

  log.Clear();
  h->StepSeconds(0.25);
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  EXPECT_THAT(log.Texts(), ElementsAre("Nimbo Ads initialization complete.", "Loading Ad: video",
                                       "Loading Ad: rewardedVideo"));
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 1);
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "rewardedVideo"), 1);

  // The waiting task notices within a tenth of a second, says so once, and stops.
  h->StepSeconds(1.0);
  ASSERT_EQ(log.CountPrefix("Nimbo Ads was initialized in "), 1);
  // The pattern allows 0.2 to 0.4 because the task polls: the report after 0.25 seconds is noticed
  // only at its next look, up to a tenth later.
  for (const std::string& line : log.Texts()) {
    if (line.rfind("Nimbo Ads was initialized in ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(Nimbo Ads was initialized in 0\.[234] seconds\.)")))
          << line;
    }
  }

  ASSERT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_TRUE(log.Contains("Load video AD Success !"));
  EXPECT_TRUE(manager->IsNormalReady());
  EXPECT_FALSE(manager->IsRewardReady());
  ASSERT_TRUE(sdk.DeliverLoaded("rewardedVideo"));
  EXPECT_TRUE(manager->IsRewardReady());
  EXPECT_EQ(sdk.CountCalls(Kind::Initialize), 1);
}

TEST_F(AdsTest, PrecheckStopsStartUpWithItsLine) {
  struct Case {
    const char* name;
    bool supported;
    bool initialized;
    std::string gameId;
    LogLevel level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no ads on this platform", false, false, "5550123", LogLevel::Debug,
       "Nimbo Ads is not supported on the current runtime platform."},
      {"service already initialised", true, true, "5550123", LogLevel::Warning,
       "Nimbo Ads is already initialized."},
      {"no game identifier", true, false, "", LogLevel::Error,
       "The game ID value is not set. A valid game ID is required to initialize Nimbo Ads."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so the pointer given to UseSdk in SetUp stays valid.
    sdk = ScriptedAdsSdk{};
    sdk.SetSupported(c.supported);
    sdk.SetInitialized(c.initialized);
    sdk.SetReady("video", true);  // whatever the service says, this wrapper never loaded it
    LogCapture log;
    Start(c.gameId);
    h->StepSeconds(1.0);
    // An exact list: a whole second passes and the refused start-up adds no waiting or loading
    // line.
    EXPECT_THAT(log.Texts(), ElementsAre("Running precheck for Nimbo Ads initialization...", c.line));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::Debug);
    EXPECT_EQ(lines[1].level, c.level);
    EXPECT_TRUE(sdk.Calls().empty());
    EXPECT_FALSE(manager->IsNormalReady());
    EXPECT_FALSE(manager->IsRewardReady());
    GameOver();
    EXPECT_EQ(sdk.CountCalls(Kind::Show), 0);
  }
}

TEST_F(AdsTest, TestModeNeedsADevelopmentBuild) {
  struct Case {
    bool enableTestMode;
    bool developmentBuild;
    bool warned;
    bool testMode;
  };
  const std::vector<Case> cases = {
      {true, true, false, true},
      {true, false, true, false},
      {false, true, false, false},
      {false, false, false, false},
  };
  const std::string warning =
      "Development Build must be enabled in Build Settings to enable test mode for Nimbo Ads.";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "test mode asked " << c.enableTestMode << ", development build "
                                    << c.developmentBuild);
    sdk = ScriptedAdsSdk{};
    LogCapture log;
    // Start takes the build flag before the test mode flag, the reverse of the fields above.
    Start("42", c.developmentBuild, c.enableTestMode);
    EXPECT_EQ(log.Count(warning), c.warned ? 1 : 0);
    EXPECT_TRUE(
        log.Contains(std::string("Precheck done. Initializing Nimbo Ads for game ID 42 with test mode ") +
                     (c.testMode ? "enabled" : "disabled") + "..."));
    // A refused test mode does not stop start-up: the second case warns once, then initialises
    // with test mode off.
    ASSERT_EQ(sdk.CountCalls(Kind::Initialize), 1);
    EXPECT_EQ(sdk.Calls()[0].testMode, c.testMode);
  }
}

TEST_F(AdsTest, GameOverBeforeTheAdLoadedShowsNothing) {
  Start();
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  LogCapture log;
  GameOver();
  EXPECT_EQ(sdk.CountCalls(Kind::Show), 0);
  // The line is missing because the readiness check comes before the call, so ShowNormalADS is not
  // entered.
  EXPECT_FALSE(log.Contains("SADSMananger -----> ShowNormalADS()"));
  EXPECT_TRUE(spy->heard.empty());
  // Asking for readiness is enough to set the ad mode, even when nothing is shown.
  EXPECT_EQ(SADSManager::adMode, "video");
}

TEST_F(AdsTest, FinishedShowFiresFinishAndLoadsAgainHoweverItEnded) {
  // A skipped or unknown ending takes the same path as a completed one: ADS_PLAY_FINISH, not
  // ADS_PLAY_SKIPPED.
  for (AdsCompletion completion :
       {AdsCompletion::Completed, AdsCompletion::Skipped, AdsCompletion::Unknown}) {
    SCOPED_TRACE(vorna::AdsCompletionName(completion));
    sdk = ScriptedAdsSdk{};
    spy->heard.clear();
    StartReady();
    LogCapture log;
    GameOver();
    EXPECT_THAT(log.Texts(), ElementsAre("SADSMananger -----> ShowNormalADS()", "Showing ad now..."));
    ASSERT_EQ(sdk.CountCalls(Kind::Show, "video"), 1);
    // Still ready while the ad is on screen.
    EXPECT_TRUE(manager->IsNormalReady());

    ASSERT_TRUE(sdk.DeliverShowStart("video"));
    ASSERT_TRUE(sdk.DeliverShowClick("video"));
    EXPECT_TRUE(spy->heard.empty());
    log.Clear();
    // The event and the new load both happen inside this call, with no frame in between, and the
    // event goes out first.
    ASSERT_TRUE(sdk.DeliverShowComplete("video", completion));
    EXPECT_THAT(log.Texts(), ElementsAre("AD Show Complete ... ... video",
                                         "SADSManager -----> handleAdsFinished()", "Loading Ad: video"));
    ASSERT_EQ(spy->heard.size(), 1u);
    EXPECT_EQ(spy->heard[0].ev, EVENT::ADS_PLAY_FINISH);
    EXPECT_THAT(spy->heard[0].texts, ElementsAre("video"));
    EXPECT_FALSE(manager->IsNormalReady());
    EXPECT_TRUE(manager->IsRewardReady());
    EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 2);

    // The next game over can show again once the new ad is in.
    ASSERT_TRUE(sdk.DeliverLoaded("video"));
    GameOver();
    EXPECT_EQ(sdk.CountCalls(Kind::Show, "video"), 2);
  }
}

TEST_F(AdsTest, ShowReportsAreLoggedAsTheyCome) {
  StartReady();
  manager->ShowRewardADS();
  LogCapture log;
  ASSERT_TRUE(sdk.DeliverShowStart("rewardedVideo"));
  ASSERT_TRUE(sdk.DeliverShowClick("rewardedVideo"));
  EXPECT_THAT(log.Texts(),
              ElementsAre("AD Show Start ... ... rewardedVideo", "AD Show Click ... ... rewardedVideo"));
  EXPECT_TRUE(manager->IsRewardReady());
}

TEST_F(AdsTest, FailedShowFiresFailedThenLoadsAgain) {
  StartReady();
  GameOver();
  LogCapture log;
  ASSERT_TRUE(sdk.DeliverShowFailed("video", AdsError::Internal, "renderer lost"));
  // The failure is a warning, and the full list below shows that it is logged before the event
  // goes out and the placement is reloaded.
  EXPECT_THAT(log.Texts(LogLevel::Warning),
              ElementsAre("Show video AD Failed ! error:Internal message:renderer lost"));
  EXPECT_THAT(log.Texts(), ElementsAre("Show video AD Failed ! error:Internal message:renderer lost",
                                       "SADSManager -----> handleAdsFailed()", "Loading Ad: video"));
  ASSERT_EQ(spy->heard.size(), 1u);
  EXPECT_EQ(spy->heard[0].ev, EVENT::ADS_PLAY_FAILED);
  EXPECT_THAT(spy->heard[0].texts, ElementsAre("video"));
  EXPECT_FALSE(manager->IsNormalReady());
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 2);
}

TEST_F(AdsTest, FailedLoadAsksAgainAfterABackOffThatDoubles) {
  Start();
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  h->StepSeconds(0.5);  // the start-up's wait for the initialisation has ended
  LogCapture log;
  ASSERT_TRUE(sdk.DeliverLoadFailed("video", AdsError::NoFill, "no ads today"));
  EXPECT_THAT(log.Texts(), ElementsAre("Load video AD Failed ! error:NoFill message:no ads today"));
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 1);  // not at once
  // The wait lets the game sleep: the loop wakes for it when it is due.
  EXPECT_EQ(h->engine().WhyAwake(), "");
  EXPECT_NEAR(h->engine().SecondsToNextSnooze(), 1.0, 0.02);

  // Each step: no try before it is due, one try when it is, and one line for the failure.
  const double steps[] = {1, 2, 4, 8};
  // Round i = 2 as an example: the wait is 4 s, at 3.9 s there are still 3 loads, at 4.05 s there
  // are 4, and the failure reads "4 in a row" with the next try in 8 s.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(steps[i]);
    log.Clear();
    h->StepSeconds(steps[i] - 0.1);
    EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), i + 1);
    h->StepSeconds(0.15);
    EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), i + 2);
    ASSERT_TRUE(sdk.DeliverLoadFailed("video", AdsError::NetworkError, "offline"));
    EXPECT_THAT(log.Texts(), ElementsAre(fmt::format("Load video AD Failed again ({0} in a row) ! "
                                                     "error:NetworkError message:offline next try in {1:g} s",
                                                     i + 2, steps[i] * 2)));
  }
  // The other placement keeps its own count.
  log.Clear();
  // Its load from start-up is still outstanding, so this is its first failure, whatever happened
  // to video meanwhile.
  ASSERT_TRUE(sdk.DeliverLoadFailed("rewardedVideo", AdsError::NoFill, ""));
  EXPECT_THAT(log.Texts(), ElementsAre("Load rewardedVideo AD Failed ! error:NoFill message:"));

  // A load that succeeds starts the count again.
  h->StepSeconds(16.1);
  ASSERT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_TRUE(manager->IsNormalReady());
  GameOver();
  // Ending the show requests the load that fails next. Its plain line and one-second wait show
  // that the count went back to zero.
  ASSERT_TRUE(sdk.DeliverShowComplete("video", AdsCompletion::Completed));
  log.Clear();
  ASSERT_TRUE(sdk.DeliverLoadFailed("video", AdsError::NoFill, "again"));
  EXPECT_THAT(log.Texts(), ElementsAre("Load video AD Failed ! error:NoFill message:again"));
  EXPECT_NEAR(h->engine().SecondsToNextSnooze(), 1.0, 0.02);
}

TEST(AdsBackOff, DelayDoublesFromOneSecondUpToFiveMinutes) {
  // The delay is 2^(n-1) seconds for n failures in a row, capped at 300: the 9th gives 256, the
  // 10th would give 512 and is held at 300. A count of 1000 must stay at the cap as well.
  const std::pair<int, double> cases[] = {{1, 1},   {2, 2},    {3, 4},    {4, 8},     {8, 128},
                                          {9, 256}, {10, 300}, {11, 300}, {1000, 300}};
  for (auto [failures, delay] : cases)
    EXPECT_EQ(NimboADSHelper::RetryDelaySeconds(failures), delay) << failures;
}

TEST_F(AdsTest, FailedInitialisationIsLoggedOnceAndNothingLoads) {
  Start();
  LogCapture log;
  ASSERT_TRUE(sdk.DeliverInitializationFailed(AdsError::NetworkError, "offline"));
  // Two seconds give the waiting task time to look repeatedly, and it must not report an
  // initialisation that failed.
  h->StepSeconds(2.0);
  EXPECT_THAT(log.Texts(), ElementsAre("Nimbo Ads Initialization Failed: NetworkError - offline"));
  EXPECT_EQ(sdk.CountCalls(Kind::Load), 0);
  EXPECT_FALSE(manager->IsNormalReady());
}

TEST_F(AdsTest, UnknownOrEmptyPlacementIsNeverReady) {
  StartReady();
  LogCapture log;
  EXPECT_FALSE(wrapper->IsADReady("banner"));
  EXPECT_THAT(log.Texts(LogLevel::Warning),
              ElementsAre("NimboADSHelper.IsADReady Meet UnKnow zoneID:banner"));

  log.Clear();
  bool failed = false;
  // The callbacks are positional: finished comes first and failed third. Failed is not called
  // here, because the ad is refused before any show is requested.
  wrapper->ShowAd(
      "", nullptr, nullptr, [&] { failed = true; }, nullptr);
  EXPECT_THAT(log.Texts(LogLevel::Warning),
              ElementsAre("NimboADSHelper.IsADReady Meet UnKnow zoneID:",
                          "Unable to show ad. The ad placement zone default is not "
                          "ready."));
  EXPECT_EQ(log.Texts().size(), 2u);
  EXPECT_EQ(sdk.CountCalls(Kind::Show), 0);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(spy->heard.empty());
}

TEST_F(AdsTest, OnlyTheLatestShowRequestIsAnswered) {
  StartReady();
  std::vector<std::string> ran;
  wrapper->ShowAd(
      "video", [&] { ran.push_back("first finished"); }, nullptr, nullptr, nullptr);
  // A later request replaces the callbacks even though it shows nothing.
  wrapper->ShowAd(
      "banner", [&] { ran.push_back("second finished"); }, nullptr, nullptr, nullptr);
  // Only the first request reached the service, yet its ending runs the second request's callback,
  // since the callbacks are kept once and not for each placement.
  ASSERT_EQ(sdk.CountCalls(Kind::Show), 1);
  ASSERT_TRUE(sdk.DeliverShowComplete("video", AdsCompletion::Completed));
  EXPECT_THAT(ran, ElementsAre("second finished"));
}

TEST_F(AdsTest, EventsCarryThePlacementOfTheLatestQuery) {
  StartReady();
  GameOver();
  // Something asks about the rewarded ad while the interstitial is on screen.
  EXPECT_TRUE(manager->IsRewardReady());
  // The event takes its text from the placement asked about last, so it names rewardedVideo
  // although the service reports video.
  ASSERT_TRUE(sdk.DeliverShowComplete("video", AdsCompletion::Completed));
  ASSERT_EQ(spy->heard.size(), 1u);
  EXPECT_EQ(spy->heard[0].ev, EVENT::ADS_PLAY_FINISH);
  EXPECT_THAT(spy->heard[0].texts, ElementsAre("rewardedVideo"));
}

TEST_F(AdsTest, GoneWrapperHearsNoMoreReports) {
  Start();
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  // Destroys the object with both components while two loads are still outstanding, so late
  // reports have somewhere to go wrong if the wrapper stays registered.
  h->engine().DestroyNow(manager->gameObject());
  EXPECT_EQ(SADSManager::Instance(), nullptr);
  // The service was told to forget it: nobody hears the outstanding loads.
  EXPECT_FALSE(sdk.DeliverLoaded("video"));
  EXPECT_FALSE(sdk.DeliverLoadFailed("rewardedVideo", AdsError::NoFill, ""));
}

}  // namespace
