#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/Log.h"
#include "platform/ui/UIFonts.h"
#include "platform/ui/UIText.h"
#include "platform/ui/UiPixels.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::InkBox;
using test::UiRig;

namespace {

using Backend = test::Harness::Backend;

// White text on black, scale 1 (1080x1920): reference pixels are screen pixels.
struct TextRig : UiRig {
  SceneObject* panel;
  SceneObject* label;
  UIText* text;
  explicit TextRig(std::string s = "Score 0", Backend backend = Backend::Software)
      : UiRig(1080, 1920, backend) {
    h.engine().clearColor = {0, 0, 0, 1};
    panel = Add(canvasObject, "Panel", UIRect::Stretch());
    label = Add(panel, "Text", UIRect({0.5f, 0.5f}, {0, 0}, {800, 300}));
    text = label->AddComponent<UIText>(std::move(s), 80);
  }
  RectI Area() {
    RectF r = *canvas->ScreenRectOf(label);
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
  }
  std::optional<RectI> Ink() { return InkBox(h.renderer(), Area(), 0, 0, 0); }
  // Ink across the whole width of the screen at the label's height (text may overflow sideways).
  std::optional<RectI> RowInk() {
    RectI a = Area();
    return InkBox(h.renderer(), {0, a.y, h.renderer().width(), a.h}, 0, 0, 0);
  }
};

// Swaps the font files for one test.
struct FontSwap {
  explicit FontSwap(UIFonts::Paths p) { UIFonts::Get().SetPaths(std::move(p)); }
  ~FontSwap() { UIFonts::Get().SetPaths(UIFonts::DefaultPaths()); }
};

// The system's chain with its Latin slot, or every slot after it, pointing at a missing file.
UIFonts::Paths WithMissingLatin() {
  UIFonts::Paths p = UIFonts::DefaultPaths();
  p.regular[0] = {"/nonexistent/Regular.ttf"};
  p.bold[0] = {"/nonexistent/Bold.ttf"};
  return p;
}
UIFonts::Paths WithMissingFallbacks() {
  UIFonts::Paths p = UIFonts::DefaultPaths();
  for (std::size_t i = 1; i < p.regular.size(); ++i) p.regular[i] = p.bold[i] = {"/nonexistent/Fallback.ttf"};
  return p;
}

}  // namespace

TEST(UIText, RasterisesOnlyWhenTextSizeOrScaleChange) {
  TextRig rig;
  struct Change {
    const char* what;
    std::function<void()> apply;
    int renders;  // total after the change was drawn
  };
  const Change changes[] = {
      {"first frames", [] {}, 1},
      {"nothing", [] {}, 1},
      {"colour",
       [&] {
         rig.text->color = {1, 0.8f, 0, 0.5f};
       },
       1},
      {"same text again", [&] { rig.text->SetText("Score 0"); }, 1},
      {"new text", [&] { rig.text->SetText("Score 10"); }, 2},
      {"moved",
       [&] {
         rig.label->GetComponent<UIRect>()->anchoredPosition = {40, 40};
       },
       2},
      {"font size", [&] { rig.text->fontSize = 60; }, 3},
      {"bold", [&] { rig.text->bold = true; }, 4},
      {"parent scaled",
       [&] {
         rig.panel->SetLocalScale({0.5f, 0.5f, 1});
       },
       5},
      {"scale back",
       [&] {
         rig.panel->SetLocalScale({1, 1, 1});
       },
       6},
      {"hidden, changed", [&] { rig.label->SetActive(false), rig.text->SetText("Score 20"); }, 6},
      {"shown again", [&] { rig.label->SetActive(true); }, 7},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    rig.h.Step(3);
    EXPECT_EQ(rig.text->renderCount(), c.renders);
  }
}

TEST(UIText, HeadlessWithoutPixelsNothingIsRasterisedButLayoutWorks) {
  TextRig rig("排行榜 Rank", Backend::Null);
  rig.h.Step(3);
  EXPECT_EQ(rig.text->renderCount(), 0);
  EXPECT_TRUE(rig.canvas->ScreenRectOf(rig.label));
  EXPECT_EQ(rig.text->text(), "排行榜 Rank");
  EXPECT_GT(rig.text->PreferredSize().x, 200);  // measured through the fonts all the same
}

TEST(UIText, CjkAndLatinDrawOnOneBaseline) {
  // "日" is a box standing on the baseline in the fallback font, like "H" in DejaVu Sans; both
  // bottoms must land on the same row (give or take the fonts' own overshoot), whatever the
  // ascents of the two fonts.
  TextRig rig("H日H");
  rig.text->fontSize = 120;
  rig.text->hAlign = TextHAlign::Left;
  rig.h.Step();
  const RectI area = rig.Area();
  auto h1 = InkBox(rig.h.renderer(), {area.x, area.y, 40, area.h}, 0, 0, 0);
  ASSERT_TRUE(h1);
  auto all = rig.Ink();
  ASSERT_TRUE(all);
  // The middle third of the ink is the CJK glyph.
  const int w = all->w;
  auto cjk = InkBox(rig.h.renderer(), {all->x + w * 2 / 5, area.y, w / 5, area.h}, 0, 0, 0);
  ASSERT_TRUE(cjk);
  EXPECT_GT(cjk->w * cjk->h, 40 * 40);  // a real glyph, not a dot
  EXPECT_NEAR(cjk->y + cjk->h, h1->y + h1->h, 6);
}

TEST(UIText, CjkTextDrawsPixels) {
  for (const char* s : {"排行榜", "昵称不能包含特殊字符", "Aa 排行 9"}) {
    SCOPED_TRACE(s);
    TextRig rig(s);
    rig.text->color = {1, 1, 1, 1};
    rig.h.Step();
    auto ink = rig.Ink();
    ASSERT_TRUE(ink);
    EXPECT_GT(ink->w, 100);
    EXPECT_GT(ink->h, 40);
  }
}

TEST(UIText, AlignmentPlacesTheTextInsideItsRectangle) {
  struct Case {
    TextHAlign h;
    TextVAlign v;
  };
  const Case cases[] = {
      {TextHAlign::Left, TextVAlign::Top},      {TextHAlign::Center, TextVAlign::Top},
      {TextHAlign::Right, TextVAlign::Top},     {TextHAlign::Left, TextVAlign::Middle},
      {TextHAlign::Center, TextVAlign::Middle}, {TextHAlign::Right, TextVAlign::Middle},
      {TextHAlign::Left, TextVAlign::Bottom},   {TextHAlign::Center, TextVAlign::Bottom},
      {TextHAlign::Right, TextVAlign::Bottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.h) << "/" << static_cast<int>(c.v));
    TextRig rig("Best 1250");
    rig.text->hAlign = c.h;
    rig.text->vAlign = c.v;
    rig.h.Step();
    const RectI a = rig.Area();
    auto ink = rig.Ink();
    ASSERT_TRUE(ink);
    const int slack = 16;  // side bearings, and the space above capitals and below the baseline
    if (c.h == TextHAlign::Left) {
      EXPECT_NEAR(ink->x, a.x, slack);
    }
    if (c.h == TextHAlign::Right) {
      EXPECT_NEAR(ink->x + ink->w, a.x + a.w, slack);
    }
    if (c.h == TextHAlign::Center) {
      EXPECT_NEAR(ink->x + ink->w / 2.0, a.x + a.w / 2.0, 3);
    }
    if (c.v == TextVAlign::Top) {
      EXPECT_NEAR(ink->y, a.y, 2 * slack);
    }
    if (c.v == TextVAlign::Bottom) {
      EXPECT_NEAR(ink->y + ink->h, a.y + a.h, 2 * slack);
    }
    if (c.v == TextVAlign::Middle) {
      EXPECT_NEAR(ink->y + ink->h / 2.0, a.y + a.h / 2.0, slack);
    }
  }
}

TEST(UIText, WrapBreaksAtTheRectangleWidth) {
  const char* message = "No special characters can be contained in the nickname!";
  TextRig rig(message);
  rig.text->fontSize = 48;
  rig.label->GetComponent<UIRect>()->sizeDelta = {500, 400};
  rig.h.Step();
  auto oneLine = rig.RowInk();
  ASSERT_TRUE(oneLine);
  EXPECT_GT(oneLine->w, 500);  // runs past the rectangle unless asked to wrap

  rig.text->wrap = true;
  rig.h.Step();
  auto wrapped = rig.RowInk();
  ASSERT_TRUE(wrapped);
  EXPECT_LE(wrapped->w, 500);
  EXPECT_GT(wrapped->h, 2 * oneLine->h);
  EXPECT_GT(rig.text->PreferredSize(500).y, 2 * rig.text->PreferredSize().y);

  rig.text->SetText("昵称不能包含特殊字符昵称不能包含特殊字符昵称不能包含特殊字符");  // no spaces: breaks
                                                                                      // between characters
  rig.h.Step();
  auto cjk = rig.RowInk();
  ASSERT_TRUE(cjk);
  EXPECT_LE(cjk->w, 500);
  EXPECT_GT(cjk->h, 2 * 48);
}

TEST(UIText, AFontThatCannotBeOpenedIsReportedOnceAndDrawsNothing) {
  {
    FontSwap swap(WithMissingLatin());
    TextRig rig("Score 0");
    SceneObject* second = rig.Add(rig.panel, "Other", UIRect({0.5f, 0}, {0, 100}, {800, 200}));
    second->AddComponent<UIText>("Best 3", 60);
    rig.h.log().Clear();
    rig.h.Step(5);
    rig.text->SetText("Score 5");
    rig.h.Step(5);
    auto errors = rig.h.log().Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/nonexistent/Regular.ttf"), std::string::npos);
    EXPECT_FALSE(rig.Ink());
  }
  {
    FontSwap swap(WithMissingFallbacks());
    TextRig rig("Rank 排行");
    rig.h.log().Clear();
    rig.h.Step(5);
    EXPECT_EQ(rig.h.log().Texts(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(rig.Ink());  // Latin still draws; CJK comes from whatever font fontconfig finds for it
  }
}
