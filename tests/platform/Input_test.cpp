/*
 * Drives pointer input through the harness and checks which object receives it, using a journal
 * that the test components write to. Board ties the pieces together: it creates the camera first,
 * then objects whose collider catches the press and whose handler logs it. Presses, moves and
 * releases are queued on the harness and take effect when a frame is stepped. The camera test
 * stands apart and checks the coordinate conversions that the drag log relies on.
 */
#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

class Draggable : public ComponentOf<Draggable>, public PointerHandler {
 public:
  // Must be set before the first event, since the handlers use it without a null check.
  std::vector<std::string>* journal = nullptr;
  void OnPointerDown(Vec2) override { journal->push_back(gameObject()->name() + " down"); }
  void OnPointerDrag(Vec2 p) override {
    Vec3 w = Camera::main()->ScreenToWorldPoint(p);
    journal->push_back(gameObject()->name() + " drag " + std::to_string(static_cast<int>(std::round(w.x))));
  }
  void OnPointerUp(Vec2) override { journal->push_back(gameObject()->name() + " up"); }
};

struct Board {
  // Declared before the harness, so it is destroyed after it and the components' pointers stay
  // valid through engine teardown.
  std::vector<std::string> j;
  test::Harness h;
  SceneObject* Make(const char* name, Vec3 pos) {
    SceneObject* o = h.engine().CreateObject(name);
    o->SetPosition(pos);
    o->AddComponent<BoxCollider>(Vec2{2, 2});
    o->AddComponent<Draggable>()->journal = &j;
    return o;
  }
  // OnPointerDrag dereferences Camera::main(), so a board without this camera could not log a
  // drag.
  Board() { h.engine().CreateObject("Main Camera")->AddComponent<Camera>(4.8f); }
};

}  // namespace

TEST(Camera, ConvertsBetweenScreenAndWorld) {
  test::Harness h(540, 960);
  auto* cam = h.engine().CreateObject("Main Camera")->AddComponent<Camera>(4.8f);
  EXPECT_EQ(Camera::main(), cam);
  // Half the height times the aspect ratio: 4.8 * 540 / 960 = 2.7.
  EXPECT_FLOAT_EQ(cam->HalfWidth(), 2.7f);
  auto near = [](Vec3 a, Vec3 b) { return Vec3::Distance(a, b) < 1e-5f; };
  EXPECT_EQ(cam->ScreenToWorldPoint({270, 480}), Vec3(0, 0, 0));
  EXPECT_TRUE(near(cam->ScreenToWorldPoint({0, 0}), Vec3(-2.7f, 4.8f, 0)));
  EXPECT_TRUE(near(cam->ScreenToWorldPoint({540, 960}), Vec3(2.7f, -4.8f, 0)));
  // Screen y grows downwards: x is (1.35 + 2.7) / 5.4 * 540 = 405 and y is (4.8 + 2.4) / 9.6 * 960
  // = 720.
  Vec2 s = cam->WorldToScreenPoint({1.35f, -2.4f, 0});
  EXPECT_FLOAT_EQ(s.x, 405);
  EXPECT_FLOAT_EQ(s.y, 720);
}

TEST(PointerInput, PressStartsADragOwnedByTheObjectUntilRelease) {
  Board b;
  b.Make("Shape", {0, 0, 0});
  // The press frame also reports a drag, and std::round takes 0.5 away from zero, hence "drag 1".
  b.h.Press({0.5f, 0.5f, 0});
  b.h.Step(1);
  b.h.Move({3, 3, 0});  // leaves the collider: the drag stays with the shape
  b.h.Step(1);
  b.h.Step(1);
  // The release frame logs only the up, with no drag to -2, and the extra step shows that nothing
  // follows it.
  b.h.Release({-2, -4, 0});
  b.h.Step(1);
  b.h.Step(1);
  EXPECT_EQ(b.j, (std::vector<std::string>{"Shape down", "Shape drag 1", "Shape drag 3", "Shape drag 3",
                                           "Shape up"}));
}

TEST(PointerInput, TopmostColliderWinsAndEmptySpaceReachesNobody) {
  Board b;
  b.Make("Back", {0, 0, 1});
  // The smaller z is in front. Front spans x 0 to 2 and Back -1 to 1, so 0.5 hits both and -0.8
  // only Back.
  b.Make("Front", {1, 0, 0});
  b.h.Press({0.5f, 0, 0});  // inside both
  b.h.Release({0.5f, 0, 0});
  b.h.Step(1);
  b.h.Press({-0.8f, 0, 0});  // only the back one
  b.h.Release({-0.8f, 0, 0});
  b.h.Step(1);
  b.h.Press({0, 4, 0});  // nothing there
  b.h.Step(1);
  b.h.Release({0, 4, 0});
  b.h.Step(1);
  EXPECT_EQ(b.j, (std::vector<std::string>{"Front down", "Front up", "Back down", "Back up"}));
}

TEST(PointerInput, InactiveObjectsAndOverlaysThatTakeThePressBlockTheWorld) {
  struct Taker : Overlay {
    bool take = true;
    int downs = 0, ups = 0;
    bool OnPointerDown(int, Vec2) override {
      ++downs;
      return take;
    }
    void OnPointerUp(int, Vec2) override { ++ups; }
  } overlay;
  Board b;
  SceneObject* hidden = b.Make("Hidden", {0, 0, 0});
  hidden->SetActive(false);
  b.Make("Shape", {0, 3, 0});
  Registration onTop = b.h.engine().AddOverlay(&overlay);
  b.h.Press({0, 3, 0});
  b.h.Step(1);
  b.h.Release({0, 3, 0});
  b.h.Step(1);
  EXPECT_TRUE(b.j.empty());
  EXPECT_EQ(overlay.downs, 1);
  EXPECT_EQ(overlay.ups, 1);
  // The overlay now lets the press through, but Shape spans y 2 to 4, so only the inactive object
  // lies at the origin.
  overlay.take = false;
  b.h.Press({0, 0, 0});  // the hidden object is not hit
  b.h.Release({0, 0, 0});
  b.h.Step(1);
  EXPECT_TRUE(b.j.empty());
  onTop.Reset();
}

TEST(PointerInput, ReleaseAfterTheOwnerDiedGoesNowhere) {
  Board b;
  SceneObject* s = b.Make("Shape", {0, 0, 0});
  b.h.Press({0, 0, 0});
  b.h.Step(1);
  // The owner goes while the pointer is still down, so the release must end the hold without
  // calling a destroyed handler.
  b.h.engine().DestroyNow(s);
  b.h.Release({0, 0, 0});
  b.h.Step(2);
  EXPECT_EQ(b.j, (std::vector<std::string>{"Shape down", "Shape drag 0"}));
  EXPECT_FALSE(b.h.engine().PointerHeld(0));
}
