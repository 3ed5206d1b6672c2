// The canvas keeps a quick second tap from reaching the controls a panel covered, or a panel that
// just appeared under a finger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using vorna::test::UiRig;

namespace {

// Two panels on one canvas: "Panel_Under" with a button, and over it a modal "Panel_Over" (a
// full-screen shade) whose close button lies right above the button beneath.
struct TwoPanels {
  UiRig rig;
  SceneObject* under;
  SceneObject* over;
  SceneObject* covered;
  SceneObject* close;
  std::vector<std::string> clicks;

  TwoPanels() {
    under = rig.Add(rig.canvasObject, "Panel_Under", UIRect::Stretch());
    covered = AddButton(under, "Button_Covered");
    over = rig.Add(rig.canvasObject, "Panel_Over", UIRect::Stretch());
    over->AddComponent<UIImage>(Color{0, 0, 0, 0.5f});
    close = AddButton(over, "Button_Close");
    close->GetComponent<UIButton>()->AddClickListener([this](SceneObject*) { over->SetActive(false); });
    over->SetActive(false);
    rig.h.StepSeconds(1);  // both panels are old news
  }
  SceneObject* AddButton(SceneObject* panel, std::string name) {
    SceneObject* b = rig.Add(panel, std::move(name), UIRect({0.5f, 0.5f}, {0, 0}, {400, 200}));
    b->AddComponent<UIButton>()->AddClickListener([this](SceneObject* o) { clicks.push_back(o->name()); });
    return b;
  }
  void Open() {
    over->SetActive(true);
    rig.h.StepSeconds(1);
  }
};

}  // namespace

TEST(UIPanelSettle, ATapSoonAfterAPanelHidesReachesNothingBeneathItUntilTheMomentPasses) {
  struct Case {
    const char* name;
    double after;  // seconds between the closing tap's release and the next press
    bool reaches;
  };
  const std::vector<Case> cases = {
      {"the very next frame", 0, false},
      {"a tenth of a second later", 0.1, false},
      {"just inside the moment", UICanvas::kPanelSettleSeconds - 2 * test::Harness::kStep, false},
      {"once the moment has passed", UICanvas::kPanelSettleSeconds, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoPanels p;
    p.Open();
    const Vec2 at = p.rig.Center(p.close);
    ASSERT_EQ(p.rig.Center(p.covered).x, at.x);
    p.rig.Tap(at);
    ASSERT_FALSE(p.over->activeSelf());
    ASSERT_EQ(p.clicks, (std::vector<std::string>{"Button_Close"}));
    p.rig.h.StepSeconds(c.after);
    p.rig.Tap(at);
    EXPECT_EQ(p.clicks.size(), c.reaches ? 2u : 1u);
    if (c.reaches) {
      EXPECT_EQ(p.clicks.back(), "Button_Covered");
    }
  }
}

TEST(UIPanelSettle, APanelThatJustShowedTakesPressesForItselfOnly) {
  TwoPanels p;
  const Vec2 at = p.rig.Center(p.covered);
  // Shown while nobody touches: its own close button works at once (open, then close quickly)...
  p.over->SetActive(true);
  p.rig.h.Step();
  p.rig.Tap(at);
  EXPECT_EQ(p.clicks, (std::vector<std::string>{"Button_Close"}));

  // ...but a finger already down on the button beneath when a panel shows clicks nothing when it
  // lets go, even after the panel went away again.
  p.clicks.clear();
  p.rig.h.StepSeconds(1);
  p.rig.Down(at);
  p.rig.h.Step();
  p.over->SetActive(true);
  p.rig.h.Step();
  p.over->SetActive(false);
  p.rig.h.Step();
  p.rig.Up(at);
  p.rig.h.Step();
  EXPECT_TRUE(p.clicks.empty());

  // A panel added to the canvas later counts as one that showed.
  p.rig.h.StepSeconds(1);
  SceneObject* late = p.rig.Add(p.rig.canvasObject, "Panel_Late", UIRect({0, 0}, {50, 50}, {100, 100}));
  late->AddComponent<UIImage>(Color{1, 1, 1, 1});
  p.rig.h.Step();
  p.rig.Tap(at);
  EXPECT_TRUE(p.clicks.empty());
  p.rig.h.StepSeconds(UICanvas::kPanelSettleSeconds);
  p.rig.Tap(at);
  EXPECT_EQ(p.clicks, (std::vector<std::string>{"Button_Covered"}));
}

TEST(UIPanelSettle, ABlockedPressStillNeverReachesTheWorld) {
  TwoPanels p;
  p.Open();
  const Vec2 at = p.rig.Center(p.close);
  p.rig.Tap(at);
  p.rig.h.Step();
  // The canvas takes the press (nothing behind the panels hears it) but gives it to no control.
  EXPECT_TRUE(p.rig.canvas->OnPointerDown(5, at));
  p.rig.canvas->OnPointerUp(5, at);
  EXPECT_EQ(p.clicks, (std::vector<std::string>{"Button_Close"}));
}

TEST(UIPanelSettle, TheMomentKeepsFramesComingSoASleepingLoopCannotStretchIt) {
  TwoPanels p;
  ASSERT_FALSE(p.rig.h.engine().WantsFrames()) << p.rig.h.engine().WhyAwake();
  p.over->SetActive(true);
  p.rig.h.Step();
  EXPECT_TRUE(p.rig.h.engine().WantsFrames());
  p.rig.h.StepSeconds(UICanvas::kPanelSettleSeconds);
  EXPECT_FALSE(p.rig.h.engine().WantsFrames()) << p.rig.h.engine().WhyAwake();
}
