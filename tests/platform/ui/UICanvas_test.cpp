#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIRect.h"
#include "support/Harness.h"

using namespace vorna;

TEST(UICanvas, IsAnOverlayExactlyWhileItLives) {
  test::Harness h(540, 960);
  int clicks = 0;
  h.engine().RegisterScene("Start", [&](Engine& e) {
    SceneObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<UICanvas>();
    SceneObject* b = canvas->AddChild("Button_Start");
    b->AddComponent<UIRect>();
    b->AddComponent<UIButton>()->AddClickListener([&](SceneObject*) { ++clicks; });
  });
  SceneObject templ("Canvas");  // a template never runs, so it never draws or takes presses
  templ.AddComponent<UICanvas>();
  EXPECT_TRUE(h.engine().overlays().empty());

  auto tap = [&] {
    h.engine().PushPointer({PointerPhase::Down, 0, {270, 480}});
    h.Step();
    h.engine().PushPointer({PointerPhase::Up, 0, {270, 480}});
    h.Step();
  };
  for (int load = 1; load <= 3; ++load) {
    h.engine().LoadSceneNow("Start");  // the old canvas goes with its scene
    ASSERT_EQ(h.engine().overlays().size(), 1u);
    tap();
    EXPECT_EQ(clicks, load);  // one click per tap: no canvas left behind that also handles it
  }
  h.engine().DestroyNow(h.engine().FindActive("Canvas"));
  EXPECT_TRUE(h.engine().overlays().empty());
  tap();
  EXPECT_EQ(clicks, 3);
}
