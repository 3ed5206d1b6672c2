#include "platform/ads/HouseAdsSdk.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ads/AdsReportLog.h"
#include "platform/engine/Engine.h"
#include "support/Harness.h"

using testing::ElementsAre;
using vorna::HouseAdsSdk;
using vorna::Key;
using vorna::KeyEvent;
using vorna::Overlay;
using vorna::PointerPhase;
using vorna::Vec2;
using vorna::test::AdsReportLog;
using vorna::test::Harness;

namespace {

constexpr HouseAdsSdk::Timing kTiming{0.5, 1.0, 3.0};

Vec2 Centre(const vorna::RectF& r) {
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// Counts the presses that reach it: it sits beneath the card, as a scene's widgets would.
class PressCounter : public Overlay {
 public:
  bool OnPointerDown(int, Vec2) override {
    ++presses;
    return true;
  }
  int presses = 0;
};

class HouseAdsTest : public testing::Test {
 protected:
  explicit HouseAdsTest(Harness::Backend backend = Harness::Backend::Null)
      : h(540, 960, backend), sdk(h.engine(), kTiming) {
    poll = h.engine().AddFrameHook([this] { sdk.Poll(); });
  }

  // Initialised with "video" loaded.
  void Ready() {
    sdk.Initialize("1", false, ads);
    h.StepSeconds(0.6);
    sdk.Load("video", ads);
    h.StepSeconds(1.1);
    ASSERT_TRUE(sdk.IsReady("video"));
    ads.heard.clear();
  }

  void Press(Vec2 screen) {
    h.engine().PushPointer({PointerPhase::Down, 0, screen});
    h.engine().PushPointer({PointerPhase::Up, 0, screen});
    h.Step();
  }

  HouseAdsSdk::Layout Layout() const { return HouseAdsSdk::LayoutFor(540, 960); }

  Harness h;
  HouseAdsSdk sdk;
  AdsReportLog ads;
  vorna::Registration poll;
};

TEST_F(HouseAdsTest, InitialisesAndLoadsAfterTheirDelays) {
  EXPECT_TRUE(sdk.IsSupported());
  sdk.Initialize("1", true, ads);
  sdk.Load("video", ads);  // too early: refused, but not at once
  h.StepSeconds(0.4);
  EXPECT_TRUE(ads.heard.empty());
  EXPECT_FALSE(sdk.IsInitialized());
  h.StepSeconds(0.2);
  EXPECT_THAT(ads.heard, ElementsAre("InitComplete"));
  EXPECT_TRUE(sdk.IsInitialized());

  sdk.Load("video", ads);
  sdk.Load("", ads);
  h.StepSeconds(0.8);
  EXPECT_FALSE(sdk.IsReady("video"));
  h.StepSeconds(0.3);
  EXPECT_THAT(ads.heard,
              ElementsAre("InitComplete", "LoadFailed video NotInitialized house ads are not initialised",
                          "Loaded video", "LoadFailed  InvalidArgument a placement has to be named"));
  EXPECT_TRUE(sdk.IsReady("video"));
  EXPECT_FALSE(sdk.IsReady("rewardedVideo"));
}

TEST_F(HouseAdsTest, CardStaysItsTimeThenCompletes) {
  Ready();
  sdk.Show("video", ads);
  EXPECT_TRUE(ads.heard.empty());  // never from inside Show
  EXPECT_TRUE(sdk.IsShowing());
  h.Step();
  EXPECT_THAT(ads.heard, ElementsAre("ShowStart video"));
  EXPECT_TRUE(sdk.IsReady("video"));
  EXPECT_TRUE(h.engine().WantsFrames());

  h.StepSeconds(2.8);
  EXPECT_TRUE(sdk.IsShowing());
  h.StepSeconds(0.3);
  EXPECT_THAT(ads.heard, ElementsAre("ShowStart video", "ShowComplete video Completed"));
  EXPECT_FALSE(sdk.IsShowing());
  EXPECT_FALSE(sdk.IsReady("video"));
  EXPECT_TRUE(h.engine().overlays().empty());
}

TEST_F(HouseAdsTest, CardTakesEveryPressAndClosesEarlyThroughItsControl) {
  PressCounter beneath;
  vorna::Registration beneathShown = h.engine().AddOverlay(&beneath);
  Ready();
  sdk.Show("video", ads);
  h.Step();

  Press({2, 2});                 // outside the card
  Press(Centre(Layout().card));  // on the card
  EXPECT_EQ(beneath.presses, 0);
  EXPECT_THAT(ads.heard, ElementsAre("ShowStart video", "ShowClick video"));

  Press(Centre(Layout().close));
  EXPECT_THAT(ads.heard, ElementsAre("ShowStart video", "ShowClick video", "ShowComplete video Skipped"));
  EXPECT_FALSE(sdk.IsShowing());
  // Once it is down the game beneath is pressed again.
  Press(Centre(Layout().card));
  EXPECT_EQ(beneath.presses, 1);
}

TEST_F(HouseAdsTest, EscapeClosesTheCard) {
  Ready();
  sdk.Show("video", ads);
  h.Step();
  h.engine().PushInput(KeyEvent{Key::Escape});
  h.Step();
  EXPECT_THAT(ads.heard, ElementsAre("ShowStart video", "ShowComplete video Skipped"));
}

TEST_F(HouseAdsTest, ShowThatCannotHappenFails) {
  sdk.Show("video", ads);
  h.Step();
  EXPECT_THAT(ads.heard, ElementsAre("ShowFailed video NotInitialized house ads are not initialised"));

  Ready();
  sdk.Show("rewardedVideo", ads);
  sdk.Show("video", ads);
  sdk.Show("video", ads);
  h.Step();
  // In the order they were asked for.
  EXPECT_THAT(
      ads.heard,
      ElementsAre("ShowFailed rewardedVideo NotReady no house ad is loaded for this placement",
                  "ShowStart video", "ShowFailed video AlreadyShowing another house ad is on screen"));
}

TEST_F(HouseAdsTest, ForgottenListenerHearsNothingMore) {
  sdk.Initialize("1", false, ads);
  h.StepSeconds(0.6);
  sdk.Load("video", ads);
  sdk.Forget(ads);
  h.StepSeconds(1.1);
  EXPECT_THAT(ads.heard, ElementsAre("InitComplete"));
  // The ad still loaded; only the report was dropped.
  EXPECT_TRUE(sdk.IsReady("video"));

  sdk.Show("video", ads);
  sdk.Forget(ads);
  h.StepSeconds(3.2);
  EXPECT_THAT(ads.heard, ElementsAre("InitComplete"));
  EXPECT_FALSE(sdk.IsShowing());
}

TEST_F(HouseAdsTest, ListenerForgettingAnotherWhileHearingStopsItsReport) {
  AdsReportLog second;
  ads.react = [&](const std::string&) { sdk.Forget(second); };
  sdk.Initialize("1", false, ads);
  sdk.Initialize("1", false, second);
  h.StepSeconds(0.6);
  EXPECT_THAT(ads.heard, ElementsAre("InitComplete"));
  EXPECT_TRUE(second.heard.empty());
}

// The card on a drawing renderer.
class HouseAdsDrawTest : public HouseAdsTest {
 protected:
  HouseAdsDrawTest() : HouseAdsTest(Harness::Backend::Software) {}

  // RGB of one pixel of the frame just drawn.
  std::array<int, 3> PixelAt(Vec2 p) {
    std::array<int, 3> rgb{-1, -1, -1};
    vorna::Registration hook = h.engine().AddBeforePresentHook([&] {
      vorna::ImageRGB one;
      if (h.renderer().ReadPixels({static_cast<int>(p.x), static_cast<int>(p.y), 1, 1}, one))
        rgb = {one.rgb[0], one.rgb[1], one.rgb[2]};
    });
    h.Step();
    return rgb;
  }
};

// Paints the whole screen red, as a canvas put up after the card would.
class RedSheet : public Overlay {
 public:
  void Draw(vorna::Renderer& r) override {
    r.FillRect({0, 0, static_cast<float>(r.width()), static_cast<float>(r.height())}, {1, 0, 0, 1});
  }
};

TEST_F(HouseAdsDrawTest, CardIsDrawnAboveEverything) {
  if (!h.renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
  Ready();
  const Vec2 closeCentre = Centre(Layout().close);
  const Vec2 cardPoint{Layout().card.x + 4, Layout().card.y + Layout().card.h * 0.5f};
  const auto before = PixelAt(closeCentre);

  sdk.Show("video", ads);
  RedSheet sheet;
  h.Step();
  vorna::Registration sheetShown = h.engine().AddOverlay(&sheet);  // comes later, must stay beneath
  const auto cross = PixelAt(closeCentre);
  const auto card = PixelAt(cardPoint);
  // The close control's cross is white where its strokes meet; the card is its own dark blue.
  EXPECT_GT(cross[0], 230);
  EXPECT_GT(cross[1], 230);
  EXPECT_GT(cross[2], 230);
  EXPECT_NE(before, cross);
  EXPECT_NEAR(card[0], 38, 3);
  EXPECT_NEAR(card[1], 46, 3);
  EXPECT_NEAR(card[2], 74, 3);

  h.StepSeconds(3.1);
  ASSERT_FALSE(sdk.IsShowing());
  const auto after = PixelAt(cardPoint);
  EXPECT_EQ(after, (std::array<int, 3>{255, 0, 0}));
}

}  // namespace
