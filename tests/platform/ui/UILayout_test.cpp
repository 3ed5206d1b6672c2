/*
 * Checks the arithmetic that turns anchors, pivots, offsets and object scales into screen
 * rectangles. Each case adds objects under a UiRig canvas and compares ScreenRectOf or ScreenRect
 * with numbers worked out by hand, with y growing downwards from the top-left. No test body steps
 * a frame, so the queries must reflect changes to the hierarchy by themselves. Sizes are in
 * reference pixels of the 1080x1920 design until the canvas scale turns them into screen pixels.
 */
#include <gtest/gtest.h>

#include "platform/ui/UIRect.h"
#include "platform/ui/UIVerticalLayout.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

// The ASSERT leaves only this helper, so a missing rectangle is reported without being
// dereferenced and the calling test carries on with its next check.
void ExpectRect(const std::optional<RectF>& got, RectF want, const char* what) {
  ASSERT_TRUE(got.has_value()) << what;
  EXPECT_NEAR(got->x, want.x, 0.01f) << what;
  EXPECT_NEAR(got->y, want.y, 0.01f) << what;
  EXPECT_NEAR(got->w, want.w, 0.01f) << what;
  EXPECT_NEAR(got->h, want.h, 0.01f) << what;
}

// Puts the pivot next to the anchor in the tables below; the UIRect constructor takes it last.
UIRect Pinned(Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
  return UIRect(anchor, pos, size, pivot);
}

}  // namespace

// The whole 1080x1920 design must be visible on every screen, edges must follow the screen.
TEST(UILayout, CanvasScalesTheDesignOntoPhoneScreens) {
  struct Case {
    int w, h;
    float scale;
    Vec2 size;
  };
  // The scale is the smaller of w / 1080 and h / 1920, and the canvas size is the screen divided
  // by it. For 1920x1080 that is min(1.78, 0.5625) = 0.5625, which gives a canvas about 3413 wide
  // and 1920 high.
  const Case cases[] = {
      {540, 960, 0.5f, {1080, 1920}},
      {1080, 1920, 1.0f, {1080, 1920}},
      {1125, 2436, 1125.0f / 1080, {1080, 2436 / (1125.0f / 1080)}},
      {1920, 1080, 1080.0f / 1920, {1920 * 1920.0f / 1080, 1920}},  // a desktop window lying on its side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    UiRig rig(c.w, c.h);
    EXPECT_NEAR(rig.canvas->scale(), c.scale, 1e-5f);
    EXPECT_NEAR(rig.canvas->size().x, c.size.x, 0.01f);
    EXPECT_NEAR(rig.canvas->size().y, c.size.y, 0.01f);
    SceneObject* design = rig.Add(rig.canvasObject, "Design", UIRect({0.5f, 0.5f}, {0, 0}, {1080, 1920}));
    SceneObject* topBar = rig.Add(rig.canvasObject, "Top", UIRect::Stretch());
    auto* tb = topBar->GetComponent<UIRect>();
    // With both vertical anchors at 0, sizeDelta.y becomes the bar's height instead of an addition
    // to the parent's. The horizontal anchors still span 0 to 1, so a sizeDelta.x of 0 keeps the
    // full width.
    tb->anchorMax.y = 0;  // top edge, full width
    tb->pivot = {0.5f, 0};
    tb->sizeDelta = {0, 200};
    SceneObject* corner = rig.Add(rig.canvasObject, "Corner", Pinned({1, 1}, {1, 1}, {0, 0}, {100, 100}));

    auto d = rig.canvas->ScreenRectOf(design);
    ASSERT_TRUE(d);
    EXPECT_GE(d->x, -0.01f);
    EXPECT_GE(d->y, -0.01f);
    EXPECT_LE(d->x + d->w, c.w + 0.01f);
    EXPECT_LE(d->y + d->h, c.h + 0.01f);
    EXPECT_NEAR(d->x + d->w / 2, c.w / 2.0f, 0.01f);  // centred
    EXPECT_NEAR(d->y + d->h / 2, c.h / 2.0f, 0.01f);
    EXPECT_NEAR(d->w, 1080 * c.scale, 0.01f);
    ExpectRect(rig.canvas->ScreenRectOf(topBar), {0, 0, float(c.w), 200 * c.scale}, "top bar");
    ExpectRect(rig.canvas->ScreenRectOf(corner),
               {c.w - 100 * c.scale, c.h - 100 * c.scale, 100 * c.scale, 100 * c.scale}, "corner");
  }
}

TEST(UILayout, AnchorsPivotAndPositionPlaceAChildInItsParent) {
  struct Case {
    const char* what;
    UIRect rect;
    RectF want;  // relative to the parent's top-left
  };
  UIRect hband;
  hband.anchorMin = {0, 0.5f};
  hband.anchorMax = {1, 0.5f};
  hband.pivot = {0.5f, 0};
  hband.sizeDelta = {-20, 60};
  hband.anchoredPosition = {5, 10};
  // Size is the anchor span times the parent's size plus sizeDelta, and the pivot point sits at
  // the anchor plus anchoredPosition. For the band in the 400x300 parent, the width is 400 - 20 =
  // 380 and the pivot x is 200 + 5 = 205, so the left edge is 205 - 190 = 15; the top is 150 + 10
  // = 160.
  const Case cases[] = {
      {"top-left pin", Pinned({0, 0}, {0, 0}, {10, 20}, {100, 50}), {10, 20, 100, 50}},
      {"bottom-right pin, pivot bottom-right",
       Pinned({1, 1}, {1, 1}, {-10, -20}, {100, 50}),
       {290, 230, 100, 50}},
      {"centre", Pinned({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}), {150, 125, 100, 50}},
      {"centre anchor, top-left pivot", Pinned({0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}), {200, 150, 100, 50}},
      {"stretch with insets", UIRect::Stretch(10, 20, 30, 40), {10, 20, 360, 240}},
      {"horizontal band", hband, {15, 160, 380, 60}},
  };
  UiRig rig(1080, 1920);  // scale 1: reference pixels are screen pixels
  SceneObject* parent = rig.Add(rig.canvasObject, "Parent", Pinned({0, 0}, {0, 0}, {100, 200}, {400, 300}));
  for (const Case& c : cases) {
    SceneObject* child = rig.Add(parent, c.what, c.rect);
    ExpectRect(rig.canvas->ScreenRectOf(child), {100 + c.want.x, 200 + c.want.y, c.want.w, c.want.h}, c.what);
  }
}

TEST(UILayout, ObjectScaleShrinksAboutThePivotAndCarriesToChildren) {
  UiRig rig(540, 960);  // canvas scale 0.5 on top
  SceneObject* panel = rig.Add(rig.canvasObject, "Panel", Pinned({0, 0}, {0, 0}, {200, 400}, {400, 200}));
  panel->SetLocalScale({0.5f, 0.5f, 1});
  SceneObject* child = rig.Add(panel, "Child", Pinned({1, 1}, {1, 1}, {0, 0}, {100, 100}));
  SceneObject* bare = panel->AddChild("NoRect");  // fills its parent
  // Panel: pivot top-left at (200, 400) ref = (100, 200) px, 400x200 ref at 0.5 x 0.5.
  ExpectRect(rig.canvas->ScreenRectOf(panel), {100, 200, 100, 50}, "panel");
  // The child's pivot is pinned to the panel's scaled bottom-right corner at (200, 250). Its 100
  // reference pixels shrink by both scales to 25, so it starts at (175, 225).
  ExpectRect(rig.canvas->ScreenRectOf(child), {175, 225, 25, 25}, "child");
  ExpectRect(rig.canvas->ScreenRectOf(bare), {100, 200, 100, 50}, "no rect");
}

TEST(UILayout, OnlyObjectsActiveUnderACanvasHaveAScreenRect) {
  UiRig rig(540, 960);
  SceneObject* panel = rig.Add(rig.canvasObject, "Panel", UIRect::Stretch());
  SceneObject* button = rig.Add(panel, "Button", UIRect());
  EXPECT_TRUE(button->GetComponent<UIRect>()->ScreenRect());
  panel->SetActive(false);
  EXPECT_FALSE(button->GetComponent<UIRect>()->ScreenRect());
  // The panel is switched back on so that the next missing rectangle can only come from the
  // inactive canvas.
  panel->SetActive(true);
  rig.canvasObject->SetActive(false);
  EXPECT_FALSE(button->GetComponent<UIRect>()->ScreenRect());

  SceneObject* loose = rig.h.engine().CreateObject("Loose");
  EXPECT_FALSE(loose->AddComponent<UIRect>()->ScreenRect());
}

TEST(UILayout, VerticalLayoutStacksActiveRowsAndSizesItsContent) {
  UiRig rig(1080, 1920);
  SceneObject* content = rig.Add(rig.canvasObject, "Content", Pinned({0, 0}, {0, 0}, {100, 50}, {600, 0}));
  auto* layout = content->AddComponent<UIVerticalLayout>();
  layout->spacing = 10;
  layout->paddingTop = 5;
  layout->paddingBottom = 7;
  layout->paddingLeft = 20;
  layout->paddingRight = 40;
  SceneObject* rows[4];
  const float heights[4] = {100, 60, 80, 30};
  // The rows get centre anchors, an offset and a width of 90 that the layout must override; only
  // their heights count.
  for (int i = 0; i < 4; ++i)
    rows[i] = rig.Add(content, "Row" + std::to_string(i),
                      Pinned({0.5f, 0.5f}, {0.5f, 0.5f}, {33, 44}, {90, heights[i]}));
  rows[1]->SetActive(false);
  rows[3]->SetLocalScale({1, 0.5f, 1});  // a scaled row takes its scaled height

  // Rows start at x 100 + 20 and are 600 - 20 - 40 = 540 wide. The first top is 50 + 5 = 55, and
  // row 2 follows at 55 + 100 + 10 = 165, since a hidden row takes neither height nor spacing.
  ExpectRect(rig.canvas->ScreenRectOf(rows[0]), {120, 55, 540, 100}, "row 0");
  ExpectRect(rig.canvas->ScreenRectOf(rows[2]), {120, 165, 540, 80}, "row 2 (row 1 hidden)");
  EXPECT_NEAR(rig.canvas->ScreenRectOf(rows[3])->y, 255, 0.01f);
  ExpectRect(rig.canvas->ScreenRectOf(content), {100, 50, 600, 5 + 100 + 10 + 80 + 10 + 15 + 7}, "content");

  rows[1]->SetActive(true);  // takes its room back at the next layout
  EXPECT_NEAR(rig.canvas->ScreenRectOf(rows[2])->y, 55 + 100 + 10 + 60 + 10, 0.01f);
}
