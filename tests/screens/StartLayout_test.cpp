// The start screen and the settings card laid out on real phone shapes: every button big enough to
// tap, wholly on the screen and clear of the others, the title inside the screen, the text drawn.
// With VORNA_SHOT_DIR set, the frames are also written there as PNGs to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Image.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIRect.h"
#include "scenes/ui/UiKit.h"
#include "screens/StartFixture.h"

using namespace vorna;

namespace {

struct Screen {
  int w, h;
};
const Screen kScreens[] = {{1080, 1920}, {1125, 2436}, {720, 1280}};

const std::vector<std::string> kStartButtons = {"Panel_Start/Button_Start", "Panel_Start/Button_Rank",
                                                "Panel_Start/Button_Settings", "Panel_Start/Button_MoreGame"};
const std::vector<std::string> kSettingsButtons = {
    "Panel_Settings/Button_Close", "Panel_Settings/Panel_Sound/Button", "Panel_Settings/Panel_Music/Button"};

bool Overlap(const RectF& a, const RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Inside(const RectF& inner, const RectF& outer) {
  const float e = 0.5f;
  return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.w <= outer.x + outer.w + e &&
         inner.y + inner.h <= outer.y + outer.h + e;
}

// Pixels in `r` whose colour is far from the colour at its top-left corner: something drawn on it.
int InkPixels(const ImageRGB& img, const RectF& r) {
  const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
  const std::uint8_t* bg = &img.rgb[(static_cast<std::size_t>(y0) * img.width + x0) * 3];
  int n = 0;
  for (int y = y0; y < static_cast<int>(r.y + r.h) && y < img.height; ++y)
    for (int x = x0; x < static_cast<int>(r.x + r.w) && x < img.width; ++x) {
      const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
      n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 120;
    }
  return n;
}

}  // namespace

class StartLayout : public vorna::test::StartFixture {
 protected:
  RectF RectOf(const std::string& path) {
    SceneObject* obj = Find(path);
    std::optional<RectF> r = obj ? obj->GetComponent<UIRect>()->ScreenRect() : std::nullopt;
    EXPECT_TRUE(r.has_value()) << path << " is not on screen";
    return r.value_or(RectF{});
  }

  void CheckButtons(const std::vector<std::string>& paths, const Screen& s) {
    const float minSide = ui::kMinTouch * UICanvas::Of(Find(paths[0]))->scale();
    const RectF screen{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
    std::vector<RectF> rects;
    for (const std::string& p : paths) {
      const RectF r = RectOf(p);
      EXPECT_GE(r.w + 0.5f, minSide) << p;
      EXPECT_GE(r.h + 0.5f, minSide) << p;
      EXPECT_TRUE(Inside(r, screen)) << p;
      for (std::size_t i = 0; i < rects.size(); ++i)
        EXPECT_FALSE(Overlap(r, rects[i])) << p << " and " << paths[i];
      rects.push_back(r);
    }
  }

  // Reads the frame drawn by the last step, and writes it out when asked to.
  ImageRGB Frame(const Screen& s, const char* what) {
    ImageRGB img;
    EXPECT_TRUE(harness().renderer().ReadPixels({0, 0, s.w, s.h}, img));
    if (const char* dir = std::getenv("VORNA_SHOT_DIR"); dir && *dir)
      SavePng(img,
              std::string(dir) + "/" + what + "-" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
    return img;
  }
};

TEST_F(StartLayout, ButtonsTitleAndTextFitEveryScreen) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Reset();
    prefs->SetInt("MAX_SCORE", 8888);
    Launch(s.w, s.h, vorna::test::Harness::Backend::Software);
    harness().Step();
    CheckButtons(kStartButtons, s);

    // The title, letter by letter: on screen, in reading order, never on top of each other.
    const RectF screen{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
    SceneObject* title = Find("Panel_Start/Text_Title");
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->ChildCount(), 9u);
    std::string word;
    const float air = 4 * UICanvas::Of(title)->scale();  // each letter's rect has 4 px of air a side
    float lastRight = -1e9f;
    for (SceneObject* letter : title->Children()) {
      const RectF r = letter->GetComponent<UIRect>()->ScreenRect().value();
      word += letter->GetComponent<UIText>()->text();
      EXPECT_TRUE(Inside(r, screen)) << letter->name();
      EXPECT_GE(r.x + air + 0.5f, lastRight) << letter->name();
      lastRight = r.x + r.w - air;
    }
    EXPECT_EQ(word, "VORNALINE");

    const ImageRGB start = Frame(s, "start");
    EXPECT_GT(InkPixels(start, RectOf("Panel_Start/Image_Best_Score_BG/Text_Best_Score")), 200)
        << "best score drawn";
    EXPECT_GT(InkPixels(start, RectOf("Panel_Start/Button_Start/Text")), 200) << "start label drawn";

    Click("Panel_Start/Button_Settings");
    harness().Step();
    CheckButtons(kSettingsButtons, s);
    const RectF card = RectOf("Panel_Settings/Image_Card");
    for (const std::string& p : kSettingsButtons) EXPECT_TRUE(Inside(RectOf(p), card)) << p << " on the card";
    const ImageRGB settings = Frame(s, "settings");
    EXPECT_GT(InkPixels(settings, RectOf("Panel_Settings/Panel_Sound/Button/Image")), 200) << "switch drawn";

    Click("Panel_Settings/Panel_Music/Button");
    harness().Step();
    Frame(s, "settings-music-off");
  }
}
