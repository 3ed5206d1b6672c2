#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIText.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

// A world object that records the presses that reach it.
class WorldTarget : public ComponentOf<WorldTarget>, public PointerHandler {
 public:
  int downs = 0;
  int ups = 0;
  void OnPointerDown(Vec2) override { ++downs; }
  void OnPointerUp(Vec2) override { ++ups; }
};

struct ButtonRig : UiRig {
  SceneObject* button;
  UIButton* ui;
  std::vector<std::string> clicks;
  ButtonRig() {
    button = Add(canvasObject, "Button_Start", UIRect({0.5f, 0.5f}, {0, 0}, {400, 160}));
    button->AddComponent<UIImage>(Color{0.2f, 0.5f, 0.9f, 1});
    ui = button->AddComponent<UIButton>();
    ui->AddClickListener([this](SceneObject* o) { clicks.push_back(o->name()); });
  }
};

}  // namespace

TEST(UIButton, ClickIsPressAndReleaseOverTheSameButton) {
  struct Case {
    const char* what;
    std::vector<Vec2> path;  // offsets from the centre in screen pixels: down, moves..., up
    int clicks;
  };
  const Case cases[] = {
      {"tap", {{0, 0}, {0, 0}}, 1},
      {"wiggle inside", {{0, 0}, {30, 10}, {-40, -20}}, 1},
      {"slide off and release outside", {{0, 0}, {300, 0}, {300, 0}}, 0},
      {"release outside without a move", {{0, 0}, {0, 200}}, 0},
      {"slide off and back", {{0, 0}, {300, 0}, {5, 5}}, 1},
      {"press outside, release inside", {{0, 200}, {0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ButtonRig rig;
    const Vec2 mid = rig.Center(rig.button);
    auto at = [&](Vec2 d) { return Vec2{mid.x + d.x, mid.y + d.y}; };
    rig.Down(at(c.path.front()));
    rig.h.Step();
    for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
      rig.MoveTo(at(c.path[i]));
      rig.h.Step();
    }
    rig.Up(at(c.path.back()));
    rig.h.Step();
    EXPECT_EQ(static_cast<int>(rig.clicks.size()), c.clicks);
    if (c.clicks) {
      EXPECT_EQ(rig.clicks.front(), "Button_Start");  // listeners get the button's object
    }
  }
}

TEST(UIButton, PressedLookOnlyWhileHeldOverTheButton) {
  ButtonRig rig;
  const Vec2 mid = rig.Center(rig.button);
  const RectF laidOut = *rig.canvas->ScreenRectOf(rig.button);
  rig.Down(mid);
  rig.h.Step();
  EXPECT_TRUE(rig.ui->IsPressed());
  // The pressed look does not move the rectangle that presses hit.
  const RectF held = *rig.canvas->ScreenRectOf(rig.button);
  EXPECT_FLOAT_EQ(held.w, laidOut.w);
  rig.MoveTo({mid.x + 400, mid.y});
  rig.h.Step();
  EXPECT_FALSE(rig.ui->IsPressed());
  rig.MoveTo(mid);
  rig.h.Step();
  EXPECT_TRUE(rig.ui->IsPressed());
  rig.Up(mid);
  rig.h.Step();
  EXPECT_FALSE(rig.ui->IsPressed());
  EXPECT_EQ(rig.clicks.size(), 1u);
}

TEST(UIButton, NotInteractableOrInactiveButtonsNeverClick) {
  ButtonRig rig;
  const Vec2 mid = rig.Center(rig.button);
  rig.ui->interactable = false;
  rig.Tap(mid);
  EXPECT_TRUE(rig.clicks.empty());
  rig.ui->interactable = true;
  rig.button->SetActive(false);
  rig.Tap(mid);
  EXPECT_TRUE(rig.clicks.empty());
  rig.button->SetActive(true);
  rig.Tap(mid);
  EXPECT_EQ(rig.clicks.size(), 1u);
  // Hidden between press and release: the release finds nothing to click.
  rig.Down(mid);
  rig.h.Step();
  rig.button->SetActive(false);
  rig.Up(mid);
  rig.h.Step();
  EXPECT_EQ(rig.clicks.size(), 1u);
}

TEST(UIButton, TopmostWidgetTakesThePressAndAPanelBlocksButtonsBehindIt) {
  ButtonRig rig;
  SceneObject* other = rig.Add(rig.canvasObject, "Button_Over", UIRect({0.5f, 0.5f}, {100, 0}, {400, 160}));
  other->AddComponent<UIButton>()->AddClickListener([&](SceneObject* o) { rig.clicks.push_back(o->name()); });
  const Vec2 mid = rig.Center(rig.button);
  rig.Tap(mid);                  // the later sibling overlaps the right part of the first
  rig.Tap({mid.x - 90, mid.y});  // left of the overlap
  EXPECT_EQ(rig.clicks, (std::vector<std::string>{"Button_Over", "Button_Start"}));

  // A label on a button does not stand in the way; its icon image passes the press up to it.
  SceneObject* label = rig.Add(rig.button, "Text", UIRect::Stretch());
  label->AddComponent<UIText>("Start");
  SceneObject* icon = rig.Add(rig.button, "Image", UIRect({0, 0.5f}, {40, 0}, {60, 60}, {0, 0.5f}));
  icon->AddComponent<UIImage>(Color{1, 1, 1, 1});
  rig.clicks.clear();
  rig.Tap({mid.x - 90, mid.y});
  rig.Tap(rig.Center(icon));
  EXPECT_EQ(rig.clicks, (std::vector<std::string>{"Button_Start", "Button_Start"}));

  // A full-screen panel opened above takes every press.
  SceneObject* panel = rig.Add(rig.canvasObject, "Panel_Pause", UIRect::Stretch());
  auto* shade = panel->AddComponent<UIImage>(Color{0, 0, 0, 0.6f});
  rig.clicks.clear();
  rig.Tap(mid);
  EXPECT_TRUE(rig.clicks.empty());
  shade->raycastTarget = false;  // a decoration only
  // A panel that just showed keeps presses off the other panels for a moment.
  rig.h.StepSeconds(UICanvas::kPanelSettleSeconds);
  rig.Tap(mid);
  EXPECT_EQ(rig.clicks.size(), 1u);
}

TEST(UIButton, WidgetPressesNeverReachTheWorldButEmptyCanvasDoes) {
  ButtonRig rig;
  rig.h.engine().CreateObject("Main Camera")->AddComponent<Camera>(4.8f);
  SceneObject* world = rig.h.engine().CreateObject("Shape");
  world->AddComponent<BoxCollider>(Vec2{20, 20});  // under the whole screen
  auto* target = world->AddComponent<WorldTarget>();
  SceneObject* panel = rig.Add(rig.canvasObject, "Panel", UIRect({0, 0}, {0, 0}, {300, 300}, {0, 0}));
  panel->AddComponent<UIImage>(Color{1, 1, 1, 1});

  rig.Tap(rig.Center(rig.button));
  rig.Tap(rig.Center(panel));
  EXPECT_EQ(target->downs, 0);
  EXPECT_EQ(target->ups, 0);
  EXPECT_EQ(rig.clicks.size(), 1u);

  rig.Tap({500, 900});  // nothing of the canvas there
  EXPECT_EQ(target->downs, 1);
  EXPECT_EQ(target->ups, 1);

  rig.button->SetActive(false);  // an inactive widget is no obstacle
  rig.Tap(rig.h.ToScreen({0, 0, 0}));
  EXPECT_EQ(target->downs, 2);
  const Vec2 onPanel = rig.Center(panel);
  rig.canvasObject->SetActive(false);  // nor is anything on an inactive canvas
  rig.Tap(onPanel);
  EXPECT_EQ(target->downs, 3);
}

TEST(UIButton, ListenersRunInOrderAndACopyStartsWithoutThem) {
  ButtonRig rig;
  std::vector<int> order;
  rig.ui->AddClickListener([&](SceneObject*) { order.push_back(2); });
  rig.ui->AddClickListener([&](SceneObject*) {
    order.push_back(3);
    rig.ui->AddClickListener([&](SceneObject*) { order.push_back(99); });  // joins from the next click
  });
  rig.Tap(rig.Center(rig.button));
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  EXPECT_EQ(rig.clicks.size(), 1u);

  SceneObject* copy = rig.h.engine().Instantiate(*rig.button, rig.canvasObject);
  auto* copied = copy->GetComponent<UIButton>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->listenerCount(), 0u);
  rig.ui->interactable = false;  // settings do travel with a copy
  EXPECT_FALSE(
      rig.h.engine().Instantiate(*rig.button, rig.canvasObject)->GetComponent<UIButton>()->interactable);
}
