/*
 * Checks the ads service used where ads are not supported: loads and shows stay unanswered, while
 * an initialisation request fails at the next Poll. Each Poll stands for one frame, so the tests
 * count reports between polls to see when an answer arrives.
 */
#include "platform/ads/UnsupportedAdsSdk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdsReportLog.h"

using vorna::UnsupportedAdsSdk;
using vorna::test::AdsReportLog;
using Lines = std::vector<std::string>;

namespace {

TEST(UnsupportedAdsSdk, NothingIsEverSupportedReadyOrShown) {
  UnsupportedAdsSdk sdk;
  AdsReportLog listener;
  sdk.Load("video", listener);
  sdk.Load("rewardedVideo", listener);
  sdk.Show("video", listener);
  // Several polls, so that an answer arriving late would also be caught.
  for (int frame = 0; frame < 3; ++frame) sdk.Poll();

  EXPECT_FALSE(sdk.IsSupported());
  EXPECT_FALSE(sdk.IsInitialized());
  EXPECT_FALSE(sdk.IsShowing());
  for (const char* placement : {"video", "rewardedVideo", ""})
    EXPECT_FALSE(sdk.IsReady(placement)) << placement;
  // Loads and shows go unanswered, so a caller that retries failed loads is not spun every frame.
  EXPECT_TRUE(listener.heard.empty());
}

TEST(UnsupportedAdsSdk, InitialisationFailsAtTheNextFrameNotInsideTheCall) {
  UnsupportedAdsSdk sdk;
  AdsReportLog listener;
  int retries = 0;
  listener.react = [&](const std::string&) {
    // Only the first report asks again. Without the counter each failure would cause another
    // request, and the third Poll would add a third line.
    if (retries++ == 0) sdk.Initialize("1", false, listener);
  };
  sdk.Initialize("1", false, listener);
  EXPECT_TRUE(listener.heard.empty());
  sdk.Poll();
  EXPECT_EQ(listener.heard, (Lines{"InitFailed NotSupported ads are not supported on this platform"}));
  // The retry made while hearing is answered a frame later, once.
  sdk.Poll();
  // Nothing is waiting by now, so the count stays at two: one line from the first Poll and one
  // from the second.
  sdk.Poll();
  EXPECT_EQ(listener.heard.size(), 2u);
  EXPECT_FALSE(sdk.IsInitialized());
}

TEST(UnsupportedAdsSdk, ForgottenListenerHearsNothing) {
  UnsupportedAdsSdk sdk;
  AdsReportLog gone, kept;
  sdk.Initialize("1", false, gone);
  sdk.Initialize("1", false, kept);
  // Must come before Poll, while both requests are still unanswered; only this listener's request
  // may be dropped.
  sdk.Forget(gone);
  sdk.Poll();
  EXPECT_TRUE(gone.heard.empty());
  EXPECT_EQ(kept.heard.size(), 1u);
}

}  // namespace
