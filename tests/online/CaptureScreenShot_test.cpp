/*
 * Checks which pixels SScreenCapture::CaptureScreenShot takes from the screen and what it writes
 * when asked to save. An overlay paints four coloured quadrants, CaptureProbe captures from a task
 * at the end of a frame, and the fixture's Capture starts that task, steps one frame and returns
 * the outcome. Tests that save first start OnlineServices with a data folder of their choice,
 * where screenshot.png is expected. Tests that compare pixels are skipped when the renderer draws
 * none.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "online/OnlineServices.h"
#include "online/SScreenCapture.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/SceneObject.h"
#include "platform/share/ShareTestSupport.h"
#include "support/Harness.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using vorna::ImageRGB;
using vorna::LogCapture;
using vorna::RectF;
using vorna::test::Harness;
using vorna::test::ReadPng;
using vorna::test::TempFolder;

namespace {

// Both sides are even, so the quadrants meet on a pixel border and no pixel mixes two colours.
constexpr int kWidth = 64, kHeight = 48;
using Rgb = std::array<int, 3>;
// Four quadrants of the screen, split at (32, 24).
constexpr Rgb kTopLeft{255, 0, 0}, kTopRight{0, 255, 0}, kBottomLeft{0, 0, 255}, kBottomRight{255, 255, 255};

class Quadrants : public vorna::Overlay {
 public:
  void Draw(vorna::Renderer& r) override {
    auto fill = [&](float x, float y, Rgb c) {
      // The renderer takes colours from 0 to 1. Each channel used here is 0 or 255, so it becomes
      // exactly 0 or 1 and can be compared for equality after the capture.
      r.FillRect({x, y, kWidth / 2.0f, kHeight / 2.0f}, {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1});
    };
    fill(0, 0, kTopLeft);
    fill(kWidth / 2.0f, 0, kTopRight);
    fill(0, kHeight / 2.0f, kBottomLeft);
    fill(kWidth / 2.0f, kHeight / 2.0f, kBottomRight);
  }
};

// Captures at the end of the next frame, as the share button's task does.
class CaptureProbe : public vorna::ComponentOf<CaptureProbe> {
 public:
  void Capture(RectF rect, bool isSavePng) { StartTask(CaptureLogic(rect, isSavePng)); }
  // The outer optional tells whether the capture ran, the inner one whether it gave an image. A
  // refused capture therefore differs from a task that never got its turn.
  std::optional<std::optional<ImageRGB>> result;
  std::string error;

 private:
  // The arguments are taken by value because the task is suspended until the end of the frame,
  // after the caller's own variables may be gone.
  vorna::FrameTask CaptureLogic(RectF rect, bool isSavePng) {
    co_await vorna::EndOfFrame{};
    result = SScreenCapture::CaptureScreenShot(rect, isSavePng, &error);
  }
};

Rgb PixelOf(const ImageRGB& image, int x, int y) {
  // Rows follow each other without padding, three bytes per pixel. In an image 10 wide, pixel (1,
  // 4) starts at (4 * 10 + 1) * 3 = 123.
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

class CaptureTest : public testing::Test {
 protected:
  explicit CaptureTest(Harness::Backend backend = Harness::Backend::Software) : h(kWidth, kHeight, backend) {
    onTop = h.engine().AddOverlay(&quadrants);
    probe = h.engine().CreateObject("Probe")->AddComponent<CaptureProbe>();
  }

  void StartServices(fs::path dataDir) {
    OnlineSettings settings;
    settings.dataDir = std::move(dataDir);
    services = std::make_unique<OnlineServices>(h.engine(), std::move(settings));
    h.Step();  // the services' start-up lines are written
  }

  std::optional<ImageRGB> Capture(RectF rect, bool isSavePng) {
    // Cleared so that the outcome of an earlier capture cannot pass for this one.
    probe->result.reset();
    probe->error.clear();
    probe->Capture(rect, isSavePng);
    h.Step();
    EXPECT_TRUE(probe->result.has_value()) << "the capture did not run";
    return probe->result ? *probe->result : std::nullopt;
  }

  void SetUp() override {
    // Skipping in SetUp keeps the test body from running at all.
    if (!h.renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
  }

  TempFolder folder;
  Harness h;
  Quadrants quadrants;
  vorna::Registration onTop;
  CaptureProbe* probe = nullptr;
  // Declared last and so destroyed first, while the engine it was built on still exists.
  std::unique_ptr<OnlineServices> services;
};

TEST_F(CaptureTest, ImageIsTheRectangleInWholePixelsAsRgb) {
  struct Case {
    const char* name;
    RectF rect;
    int width, height;
    // Image pixels and the quadrant colour each must show.
    std::vector<std::pair<std::array<int, 2>, Rgb>> pixels;
  };
  // Position and size each lose their fraction: 30.7, 20.2, 10.9 and 8.5 become 30, 20, 10 and 8.
  // Image pixel (1, 3) is then screen pixel (31, 23), the last of the top left quadrant, and (2,
  // 3) is (32, 23), already top right. Rounding 30.7 up to 31 would put (1, 3) in the wrong
  // colour.
  const std::vector<Case> cases = {
      {"the whole screen",
       {0, 0, kWidth, kHeight},
       kWidth,
       kHeight,
       {{{0, 0}, kTopLeft},
        {{63, 0}, kTopRight},
        {{0, 47}, kBottomLeft},
        {{63, 47}, kBottomRight},
        {{31, 23}, kTopLeft},
        {{32, 24}, kBottomRight}}},
      {"a fractional rectangle across the middle",
       {30.7f, 20.2f, 10.9f, 8.5f},
       10,
       8,
       {{{0, 0}, kTopLeft},
        {{1, 3}, kTopLeft},
        {{2, 3}, kTopRight},
        {{1, 4}, kBottomLeft},
        {{9, 7}, kBottomRight}}},
      {"one pixel", {40, 30, 1, 1}, 1, 1, {{{0, 0}, kBottomRight}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ImageRGB> image = Capture(c.rect, false);
    ASSERT_TRUE(image) << probe->error;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    ASSERT_EQ(image->rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    for (const auto& [at, colour] : c.pixels)
      EXPECT_EQ(PixelOf(*image, at[0], at[1]), colour) << "image pixel " << at[0] << "," << at[1];
  }
  // Sharing never saves.
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST_F(CaptureTest, SavedPngIsWrittenLoggedAndReplacedByTheNext) {
  StartServices(folder.Path());
  const fs::path path = folder.Path() / "screenshot.png";
  // The second rectangle is smaller, so the file must shrink to it and keep nothing of the first
  // picture.
  for (RectF rect : {RectF{0, 0, kWidth, kHeight}, RectF{16, 12, 8, 30}}) {
    SCOPED_TRACE(rect.w);
    LogCapture log;
    std::optional<ImageRGB> image = Capture(rect, true);
    ASSERT_TRUE(image) << probe->error;
    EXPECT_THAT(log.Texts(), ElementsAre("SUtil.CaptureScreenShot -> SavePath: " + path.string()));
    // Starts as true, so the false expected below can only come from ReadPng.
    bool alpha = true;
    std::optional<ImageRGB> back = ReadPng(path, &alpha);
    ASSERT_TRUE(back);
    EXPECT_FALSE(alpha);
    EXPECT_EQ(back->width, image->width);
    EXPECT_EQ(back->height, image->height);
    EXPECT_EQ(back->rgb, image->rgb);
  }
}

TEST_F(CaptureTest, FailedWriteReachesTheCallerAndIsNotLogged) {
  // The data folder is a plain file, so nothing can be written inside it.
  const fs::path notAFolder = folder.Path() / "data";
  // The temporary stream closes at the end of the statement, so the file exists before the
  // services start.
  std::ofstream(notAFolder) << "x";
  StartServices(notAFolder);
  LogCapture log;
  // When saving fails the caller gets no image either, although the pixels could be read.
  EXPECT_FALSE(Capture({0, 0, kWidth, kHeight}, true));
  EXPECT_THAT(probe->error, HasSubstr("screenshot.png"));
  EXPECT_TRUE(log.Texts().empty());
  // Without saving, the same capture works.
  EXPECT_TRUE(Capture({0, 0, kWidth, kHeight}, false));
}

TEST_F(CaptureTest, RectangleWithoutPixelsGivesNoImage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A height of 0.9 has no whole pixel and counts as empty. C++ defines no conversion to int for
  // NaN or for 1e30, so such a rectangle has to be refused before its numbers become pixel
  // positions.
  for (RectF rect : {RectF{0, 0, 0, 10}, RectF{0, 0, 10, 0.9f}, RectF{0, 0, -5, 5}, RectF{nan, 0, 5, 5},
                     RectF{0, 0, 1e30f, 5}}) {
    SCOPED_TRACE(testing::Message() << rect.x << " " << rect.w << "x" << rect.h);
    EXPECT_FALSE(Capture(rect, false));
    EXPECT_FALSE(probe->error.empty());
  }
}

class CaptureWithoutPixelsTest : public CaptureTest {
 protected:
  CaptureWithoutPixelsTest() : CaptureTest(Harness::Backend::Null) {}
  // Replaces the skip of the base class, which would otherwise pass over the very renderer this
  // test is about.
  void SetUp() override {}
};

TEST_F(CaptureWithoutPixelsTest, RendererThatKeepsNoPixelsGivesNoImage) {
  StartServices(folder.Path());
  EXPECT_FALSE(Capture({0, 0, kWidth, kHeight}, true));
  EXPECT_THAT(probe->error, HasSubstr("no pixels"));
  // Saving was asked for, but without an image no file may appear, not even an empty one.
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

}  // namespace
