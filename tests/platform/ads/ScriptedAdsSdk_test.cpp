/*
 * Exercises an ads service whose answers are given by the test itself: requests such as Load and
 * Show are recorded, and a matching Deliver call later sends the report to the listener that
 * asked. The Deliver calls return whether a waiting request took the report, and the tests check
 * that result along with the listener's lines. They also follow how reports move the initialized,
 * ready and showing states, and what happens when a listener asks again or is forgotten. Each
 * test, and each case in the table, uses a fresh service and listener, so no requests carry over.
 */
#include "platform/ads/ScriptedAdsSdk.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdsReportLog.h"

using vorna::AdsCompletion;
using vorna::AdsError;
using vorna::ScriptedAdsSdk;
using vorna::test::AdsReportLog;
using Kind = vorna::ScriptedAdsSdk::CallKind;
using Lines = std::vector<std::string>;

namespace {

TEST(ScriptedAdsSdk, RecordsEveryRequestInOrder) {
  ScriptedAdsSdk sdk;
  AdsReportLog listener;
  sdk.Initialize("3581245", true, listener);
  sdk.Load("video", listener);
  sdk.Load("rewardedVideo", listener);
  sdk.Load("video", listener);
  sdk.Show("video", listener);

  const auto& calls = sdk.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, Kind::Initialize);
  EXPECT_EQ(calls[0].gameId, "3581245");
  EXPECT_TRUE(calls[0].testMode);
  EXPECT_EQ(calls[1].kind, Kind::Load);
  EXPECT_EQ(calls[1].placement, "video");
  EXPECT_EQ(calls[2].placement, "rewardedVideo");
  EXPECT_EQ(calls[4].kind, Kind::Show);
  EXPECT_EQ(calls[4].placement, "video");
  // Without a placement the count covers all loads, here two for video and one for rewardedVideo.
  // With a placement it needs both kind and name to match, so the load of rewardedVideo does not
  // count as a show.
  EXPECT_EQ(sdk.CountCalls(Kind::Load), 3);
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 2);
  EXPECT_EQ(sdk.CountCalls(Kind::Show, "rewardedVideo"), 0);
  // Nothing is reported until the test says so.
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_FALSE(sdk.IsInitialized());
  EXPECT_FALSE(sdk.IsReady("video"));
}

TEST(ScriptedAdsSdk, ReportsReachTheirListenerAndMoveTheState) {
  ScriptedAdsSdk sdk;
  AdsReportLog ads;
  sdk.Initialize("1", false, ads);
  // ASSERT rather than EXPECT, since the checks that follow make no sense if the report found no
  // waiting request.
  ASSERT_TRUE(sdk.DeliverInitializationComplete());
  EXPECT_TRUE(sdk.IsInitialized());

  sdk.Load("video", ads);
  sdk.Load("rewardedVideo", ads);
  ASSERT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_TRUE(sdk.IsReady("video"));
  EXPECT_FALSE(sdk.IsReady("rewardedVideo"));
  ASSERT_TRUE(sdk.DeliverLoadFailed("rewardedVideo", AdsError::NoFill, "no ads today"));
  EXPECT_FALSE(sdk.IsReady("rewardedVideo"));

  sdk.Show("video", ads);
  EXPECT_FALSE(sdk.IsShowing());  // showing begins with the service's start report
  ASSERT_TRUE(sdk.DeliverShowStart("video"));
  EXPECT_TRUE(sdk.IsShowing());
  // Starting a show does not use up the ad; readiness goes only when the show completes, even if
  // it was skipped.
  EXPECT_TRUE(sdk.IsReady("video"));
  ASSERT_TRUE(sdk.DeliverShowClick("video"));
  ASSERT_TRUE(sdk.DeliverShowComplete("video", AdsCompletion::Skipped));
  EXPECT_FALSE(sdk.IsShowing());
  EXPECT_FALSE(sdk.IsReady("video"));

  // Makes the placement ready without a load, so no extra "Loaded video" line appears in the list
  // below. It also gives the failed show a ready ad to use up, which the last check relies on.
  sdk.SetReady("video", true);
  sdk.Show("video", ads);
  ASSERT_TRUE(sdk.DeliverShowFailed("video", AdsError::Internal, "codec"));

  EXPECT_EQ(ads.heard, (Lines{"InitComplete", "Loaded video", "LoadFailed rewardedVideo NoFill no ads today",
                              "ShowStart video", "ShowClick video", "ShowComplete video Skipped",
                              "ShowFailed video Internal codec"}));
  EXPECT_FALSE(sdk.IsReady("video"));
}

TEST(ScriptedAdsSdk, ReportWithoutAWaitingRequestIsNotDelivered) {
  struct Case {
    const char* name;
    std::function<void(ScriptedAdsSdk&, AdsReportLog&)> ask;  // what was requested beforehand
    std::function<bool(ScriptedAdsSdk&)> deliver;
  };
  // The cases cover three ways a report can lack its request: it was never made, it was made for
  // another placement, or it has already been answered. "show never asked" leaves a load of the
  // same placement waiting, which shows that a load cannot take a show's report.
  const Case cases[] = {
      {"initialisation never asked", [](auto&, auto&) {},
       [](auto& s) { return s.DeliverInitializationComplete(); }},
      {"initialisation already answered",
       [](auto& s, auto& l) {
         s.Initialize("1", false, l);
         s.DeliverInitializationFailed(AdsError::Internal, "x");
       },
       [](auto& s) { return s.DeliverInitializationComplete(); }},
      {"load of another placement", [](auto& s, auto& l) { s.Load("rewardedVideo", l); },
       [](auto& s) { return s.DeliverLoaded("video"); }},
      {"load already answered",
       [](auto& s, auto& l) {
         s.Load("video", l);
         s.DeliverLoaded("video");
       },
       [](auto& s) { return s.DeliverLoadFailed("video", AdsError::NoFill, ""); }},
      {"show never asked", [](auto& s, auto& l) { s.Load("video", l); },
       [](auto& s) { return s.DeliverShowStart("video"); }},
      {"show already complete",
       [](auto& s, auto& l) {
         s.Show("video", l);
         // Completes the show without a start report first; that alone must close it, or the click
         // that follows would be delivered.
         s.DeliverShowComplete("video", AdsCompletion::Completed);
       },
       [](auto& s) { return s.DeliverShowClick("video"); }},
      {"show already failed",
       [](auto& s, auto& l) {
         s.Show("video", l);
         s.DeliverShowFailed("video", AdsError::NotReady, "");
       },
       [](auto& s) { return s.DeliverShowComplete("video", AdsCompletion::Completed); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAdsSdk sdk;
    AdsReportLog listener;
    c.ask(sdk, listener);
    // Some cases already produce a line while asking, such as the failed initialisation, so the
    // count is compared with this value and not with zero.
    size_t heardBefore = listener.heard.size();
    EXPECT_FALSE(c.deliver(sdk));
    EXPECT_EQ(listener.heard.size(), heardBefore);
  }
}

TEST(ScriptedAdsSdk, ShowStartAndClicksLeaveTheShowOpen) {
  ScriptedAdsSdk sdk;
  AdsReportLog listener;
  // No load came before, yet the reports below are delivered: Show waits for its answer whether or
  // not the placement is ready.
  sdk.Show("video", listener);
  EXPECT_TRUE(sdk.DeliverShowStart("video"));
  EXPECT_TRUE(sdk.DeliverShowClick("video"));
  // A second click must arrive as well, because only completion or failure ends the wait.
  EXPECT_TRUE(sdk.DeliverShowClick("video"));
  EXPECT_TRUE(sdk.DeliverShowComplete("video", AdsCompletion::Unknown));
  EXPECT_EQ(listener.heard,
            (Lines{"ShowStart video", "ShowClick video", "ShowClick video", "ShowComplete video Unknown"}));
}

TEST(ScriptedAdsSdk, ListenerMayAskAgainWhileItHears) {
  // What the ad wrapper does: a failed load is followed at once by a new load of the placement.
  ScriptedAdsSdk sdk;
  AdsReportLog listener;
  listener.react = [&](const std::string& line) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "Loaded video" does not match, which ends the chain of new loads. The load is made while
    // DeliverLoadFailed is still running.
    if (line.rfind("LoadFailed video", 0) == 0) sdk.Load("video", listener);
  };
  sdk.Load("video", listener);
  ASSERT_TRUE(sdk.DeliverLoadFailed("video", AdsError::Timeout, "slow"));
  // This has a request to answer only if the load made during the previous delivery survived it.
  // The service must therefore drop the old request before it calls the listener; dropping it
  // afterwards would remove the new one.
  ASSERT_TRUE(sdk.DeliverLoadFailed("video", AdsError::NetworkError, "offline"));
  // One load from the test plus one after each of the two failures.
  EXPECT_EQ(sdk.CountCalls(Kind::Load, "video"), 3);
  ASSERT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_TRUE(sdk.IsReady("video"));
  EXPECT_EQ(listener.heard, (Lines{"LoadFailed video Timeout slow", "LoadFailed video NetworkError offline",
                                   "Loaded video"}));
}

TEST(ScriptedAdsSdk, ReportsFollowTheListenerOfEachRequest) {
  ScriptedAdsSdk sdk;
  AdsReportLog first, second;
  sdk.Initialize("1", false, first);
  sdk.Load("video", first);
  sdk.Load("rewardedVideo", second);
  sdk.Load("video", second);  // the latest request of a placement takes its answer
  sdk.Show("rewardedVideo", first);

  EXPECT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_TRUE(sdk.DeliverLoaded("rewardedVideo"));
  EXPECT_TRUE(sdk.DeliverShowStart("rewardedVideo"));
  // The first listener also asked for video, but the second listener's later load replaced it, so
  // it hears only about its show.
  EXPECT_EQ(first.heard, (Lines{"ShowStart rewardedVideo"}));
  EXPECT_EQ(second.heard, (Lines{"Loaded video", "Loaded rewardedVideo"}));

  // A forgotten listener hears nothing more; the other one is unaffected.
  sdk.Forget(first);
  // The initialisation was still waiting for the first listener, and forgetting it removes that
  // request. The same goes for the show below, although it had already started.
  EXPECT_FALSE(sdk.DeliverInitializationComplete());
  EXPECT_FALSE(sdk.DeliverShowComplete("rewardedVideo", AdsCompletion::Completed));
  sdk.Load("video", second);
  EXPECT_TRUE(sdk.DeliverLoaded("video"));
  EXPECT_EQ(first.heard, (Lines{"ShowStart rewardedVideo"}));
  EXPECT_EQ(second.heard.back(), "Loaded video");
}

TEST(AdsListener, EveryErrorHasItsOwnName) {
  std::set<std::string> names;
  const AdsError all[] = {AdsError::Unknown,         AdsError::NotSupported, AdsError::NotInitialized,
                          AdsError::InvalidArgument, AdsError::NoFill,       AdsError::NotReady,
                          AdsError::AlreadyShowing,  AdsError::NetworkError, AdsError::Timeout,
                          AdsError::Internal};
  for (AdsError e : all) names.emplace(vorna::AdsErrorName(e));
  // The set drops duplicates, so the sizes agree only if no two names are equal. The list above is
  // written by hand: a new error value is checked only once it is added there.
  EXPECT_EQ(names.size(), std::size(all));
  EXPECT_EQ(vorna::AdsErrorName(AdsError::NoFill), "NoFill");
}

}  // namespace
