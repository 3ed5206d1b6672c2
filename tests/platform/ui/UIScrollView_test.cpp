#include <gtest/gtest.h>

#include <array>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIVerticalLayout.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};

// A 600x400 list in the middle of a 1080x1920 screen (reference pixels are screen pixels), rows
// 100 high, alternately red and green, each a button.
struct ListRig : UiRig {
  SceneObject* view;
  UIScrollView* scroll;
  SceneObject* content;
  std::vector<SceneObject*> rows;
  std::vector<std::string> clicks;

  explicit ListRig(int rowCount, test::Harness::Backend backend = test::Harness::Backend::Null)
      : UiRig(1080, 1920, backend) {
    view = Add(canvasObject, "Scroll View", UIRect({0.5f, 0.5f}, {0, 0}, {600, 400}));
    scroll = view->AddComponent<UIScrollView>();
    SceneObject* viewport = Add(view, "Viewport", UIRect::Stretch());
    UIRect top({0, 0}, {0, 0}, {0, 0}, {0, 0});
    top.anchorMax = {1, 0};
    content = Add(viewport, "Content", top);
    content->AddComponent<UIVerticalLayout>();
    for (int i = 0; i < rowCount; ++i) AddRow();
    h.Step();
  }
  SceneObject* AddRow() {
    int i = static_cast<int>(rows.size());
    SceneObject* row = Add(content, "Text_Object_" + std::to_string(i), UIRect({0, 0}, {0, 0}, {600, 100}));
    row->AddComponent<UIImage>(i % 2 ? kGreen : kRed);
    row->AddComponent<UIButton>()->AddClickListener([this](SceneObject* o) { clicks.push_back(o->name()); });
    rows.push_back(row);
    return row;
  }
  float viewTop() { return canvas->ScreenRectOf(view)->y; }
  float contentTop() { return canvas->ScreenRectOf(content)->y; }
  void Drag(Vec2 from, float dy, int steps = 3) {
    Down(from);
    h.Step();
    for (int i = 1; i <= steps; ++i) {
      MoveTo({from.x, from.y + dy * i / steps});
      h.Step();
    }
    Up({from.x, from.y + dy});
    h.Step();
  }
};

}  // namespace

TEST(UIScrollView, DragAndWheelAreClampedToTheContent) {
  ListRig rig(10);  // 1000 high in a 400 window: 600 to scroll
  const Vec2 mid = rig.Center(rig.view);
  EXPECT_FLOAT_EQ(rig.scroll->maxOffset(), 600);
  struct Move {
    const char* what;
    float drag;   // pointer pixels, negative up; 0: use the wheel
    float wheel;  // notches
    float offset;
  };
  const Move moves[] = {
      {"drag up", -250, 0, 250},           {"drag far up", -2000, 0, 600},
      {"drag down a little", 100, 0, 500}, {"wheel towards the top", 0, 2, 260},
      {"wheel past the top", 0, 5, 0},     {"wheel down", 0, -1, 120},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    if (m.drag != 0)
      rig.Drag(mid, m.drag);
    else
      for (Overlay* o : rig.h.engine().overlays()) o->OnWheel(mid, m.wheel);
    EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), m.offset);
    EXPECT_FLOAT_EQ(rig.contentTop(), rig.viewTop() - m.offset);
  }
  EXPECT_TRUE(rig.clicks.empty());  // drags clicked no row
}

TEST(UIScrollView, ShortOrShrinkingContentStaysPinnedToTheTop) {
  ListRig rig(3);
  rig.Drag(rig.Center(rig.view), -200);
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 0);
  EXPECT_FLOAT_EQ(rig.contentTop(), rig.viewTop());

  for (int i = 0; i < 7; ++i) rig.AddRow();  // rows arrive: the list grows
  rig.Drag(rig.Center(rig.view), -2000);
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 600);
  for (int i = 0; i < 5; ++i) rig.h.engine().Destroy(rig.rows[i]);  // a new reply replaces the rows
  rig.h.Step(2);  // gone at the end of the first frame, laid out without them in the second
  EXPECT_FLOAT_EQ(rig.scroll->maxOffset(), 100);
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 100);
}

TEST(UIScrollView, APressThatDragsClicksNothingButAShortWobbleStillClicks) {
  ListRig rig(10);
  const Vec2 first = rig.Center(rig.rows[0]);
  auto* button = rig.rows[0]->GetComponent<UIButton>();
  rig.Down(first);
  rig.h.Step();
  rig.MoveTo({first.x, first.y - 10});  // under the threshold: still a press of the row
  rig.h.Step();
  EXPECT_TRUE(button->IsPressed());
  rig.MoveTo({first.x, first.y - 40});  // now a drag: the row lets go
  rig.h.Step();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 40);  // the content follows from where the press began
  rig.MoveTo({first.x, first.y - 60});
  rig.h.Step();
  rig.Up({first.x, first.y - 60});  // released over the same row, which moved along
  rig.h.Step();
  EXPECT_TRUE(rig.clicks.empty());
  EXPECT_FALSE(button->IsPressed());
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 60);
  const Vec2 second = rig.Center(rig.rows[1]);
  rig.Drag(second, 8, 2);  // under the drag threshold: a tap
  EXPECT_EQ(rig.clicks, (std::vector<std::string>{"Text_Object_1"}));
  EXPECT_FLOAT_EQ(rig.scroll->scrollOffset(), 60);
}

TEST(UIScrollView, RowsOutsideTheViewportCannotBePressed) {
  ListRig rig(10);
  const Vec2 hidden = rig.Center(rig.rows[6]);  // laid out below the window
  ASSERT_GT(hidden.y, rig.viewTop() + 400);
  EXPECT_FALSE(rig.canvas->OnPointerDown(7, hidden));  // nothing of the canvas is there
  rig.canvas->OnPointerUp(7, hidden);
  rig.Tap(hidden);
  EXPECT_TRUE(rig.clicks.empty());
  for (Overlay* o : rig.h.engine().overlays()) o->OnWheel(rig.Center(rig.view), -5);  // now it is in view
  rig.Tap(rig.Center(rig.rows[6]));
  EXPECT_EQ(rig.clicks, (std::vector<std::string>{"Text_Object_6"}));
}

TEST(UIScrollView, ViewportClipsTheRowsItHolds) {
  ListRig rig(10, test::Harness::Backend::Software);
  rig.h.engine().clearColor = {0, 0, 1, 1};
  rig.h.Step();
  const RectF v = *rig.canvas->ScreenRectOf(rig.view);
  auto pixel = [&](float x, float y) {
    ImageRGB img;
    EXPECT_TRUE(rig.h.renderer().ReadPixels({static_cast<int>(x), static_cast<int>(y), 1, 1}, img));
    return std::array<int, 3>{img.rgb[0], img.rgb[1], img.rgb[2]};
  };
  const float cx = v.x + v.w / 2;
  EXPECT_EQ(pixel(cx, v.y + 50), (std::array<int, 3>{255, 0, 0}));       // row 0
  EXPECT_EQ(pixel(cx, v.y + 150), (std::array<int, 3>{0, 255, 0}));      // row 1
  EXPECT_EQ(pixel(cx, v.y + v.h - 2), (std::array<int, 3>{0, 255, 0}));  // row 3, last in view
  EXPECT_EQ(pixel(cx, v.y + v.h + 2), (std::array<int, 3>{0, 0, 255}));  // row 4 is clipped away
  EXPECT_EQ(pixel(cx, v.y + v.h + 250), (std::array<int, 3>{0, 0, 255}));

  rig.scroll->SetScrollOffset(30);
  rig.h.Step();
  EXPECT_EQ(pixel(cx, v.y + 2), (std::array<int, 3>{255, 0, 0}));   // row 0's lower part
  EXPECT_EQ(pixel(cx, v.y + 75), (std::array<int, 3>{0, 255, 0}));  // row 1 moved up
  EXPECT_EQ(pixel(cx, v.y - 2), (std::array<int, 3>{0, 0, 255}));   // nothing above the window
}
