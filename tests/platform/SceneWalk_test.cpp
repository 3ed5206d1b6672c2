// The frame's walk over the scene is kept between frames; whatever changes the tree, in a frame or
// between frames, must show in the next walk exactly as a fresh walk of the tree would see it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Recorder.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Collider.h"
#include "platform/engine/ComponentCast.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "support/Harness.h"

using namespace vorna;
using test::Recorder;
using Journal = std::vector<std::string>;

namespace {

// Runs the action given for the frame it is on, from its own Update.
class Mutator : public ComponentOf<Mutator> {
 public:
  std::map<long long, std::function<void()>> atFrame;
  void Update() override {
    if (auto it = atFrame.find(engine()->time().frame); it != atFrame.end()) it->second();
  }
};

Recorder* Logged(SceneObject* o, Journal* j, const char* tag) {
  auto* r = o->AddComponent<Recorder>(j, tag);
  r->logUpdates = true;
  return r;
}

}  // namespace

TEST(SceneWalk, UpdatesFollowTheTreeWhenItChangesDuringTheFrame) {
  Journal j;
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* a = e.CreateObject("A");
  Logged(a, &j, "a1");
  auto* m = a->AddComponent<Mutator>();
  SceneObject* b = e.CreateObject("B");
  Logged(b, &j, "b");
  SceneObject* c = e.CreateObject("C");
  Logged(c, &j, "c");
  SceneObject* c1 = c->AddChild("C1");
  Logged(c1, &j, "c1");
  SceneObject* eObj = nullptr;
  Recorder* a2 = nullptr;
  m->atFrame[3] = [&] {
    c->SetActive(false);  // later in this very pass: skipped, and its child too
    e.DestroyNow(b);
    eObj = e.CreateObject("E");
    Logged(eObj, &j, "e");
  };
  m->atFrame[4] = [&] {
    c->SetActive(true);  // shown during the pass: it was not in the pass's list
    c1->SetParent(eObj);
    a2 = Logged(a, &j, "a2");  // after this one on the same object: starts next frame
  };
  m->atFrame[6] = [&] { e.DestroyComponentNow(a2); };

  struct Frame {
    long long frame;
    Journal expected;
  } frames[] = {
      {1, {"a1 Start", "b Start", "c Start", "c1 Start", "a1 Update", "b Update", "c Update", "c1 Update"}},
      {2, {"a1 Update", "b Update", "c Update", "c1 Update"}},
      {3, {"a1 Update", "b OnDestroy", "e Awake"}},
      {4, {"e Start", "a1 Update", "a2 Awake", "e Update"}},
      {5, {"a2 Start", "a1 Update", "a2 Update", "c Update", "e Update", "c1 Update"}},
      {6, {"a1 Update", "a2 OnDestroy", "c Update", "e Update", "c1 Update"}},
      {7, {"a1 Update", "c Update", "e Update", "c1 Update"}},
  };
  j.clear();  // the Awakes of the objects made outside a scene
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.frame);
    h.Step();
    ASSERT_EQ(h.frame(), f.frame);
    EXPECT_EQ(j, f.expected);
    j.clear();
  }
}

TEST(SceneWalk, ComponentsUnderHiddenObjectsStartOnceShownHoweverTheyAreShown) {
  Journal j;
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* hidden = e.CreateObject("Hidden");
  hidden->SetActive(false);
  SceneObject* moved = hidden->AddChild("Moved");
  moved->AddComponent<Recorder>(&j, "moved");
  SceneObject* deep = hidden->AddChild("Deep")->AddChild("Deeper");
  deep->AddComponent<Recorder>(&j, "deep");
  auto* m = e.CreateObject("Driver")->AddComponent<Mutator>();
  m->atFrame[10] = [&] { moved->SetParent(nullptr); };
  m->atFrame[20] = [&] { hidden->SetActive(true); };
  j.clear();
  h.Step(10);  // the parent stays hidden for frames on end
  EXPECT_TRUE(j.empty());
  h.Step();  // moved to the root during frame 10: starts with the next frame
  EXPECT_EQ(j, (Journal{"moved Start"}));
  j.clear();
  h.Step(9);
  EXPECT_TRUE(j.empty());
  h.Step();
  EXPECT_EQ(j, (Journal{"deep Start"}));
}

TEST(SceneWalk, SpritesDrawByOrderThenTreeAsOrdersAndTheTreeChange) {
  // Each sprite is told apart by the red of its tint.
  class Order : public Renderer {
   public:
    int width() const override { return 100; }
    int height() const override { return 100; }
    void Clear(Color) override { seen.clear(); }
    void DrawTexture(const Texture&, const RectF&, Color tint) override {
      seen.push_back(static_cast<int>(tint.r * 10 + 0.5f));
    }
    void FillRect(const RectF&, Color) override {}
    void SetClip(std::optional<RectI>) override {}
    void Present() override {}
    bool ReadPixels(const RectI&, ImageRGB&) override { return false; }
    std::vector<int> seen;
  } r;
  Engine e(&r);
  e.SetFixedStep(1.0f / 60.0f);
  e.CreateObject("Main Camera")->AddComponent<Camera>(5.0f);
  auto sprite = [&](SceneObject* o, int id, int order) {
    o->SetPosition({static_cast<float>(id) - 2.5f, 0, 0});  // apart: none hides another
    return o->AddComponent<SpriteRenderer>(Textures::White(), Color{id / 10.0f, 0, 0, 1}, Vec2{1, 1}, order);
  };
  SceneObject* one = e.CreateObject("One");
  SpriteRenderer* s1 = sprite(one, 1, 0);
  SceneObject* two = e.CreateObject("Two");
  SpriteRenderer* s2 = sprite(two, 2, 0);
  SceneObject* three = one->AddChild("Three");
  sprite(three, 3, 0);
  SceneObject* four = nullptr;

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> drawn;
  } steps[] = {
      {"tree order on equal orders", [] {}, {1, 3, 2}},
      {"a higher order draws later", [&] { s1->SetSortingOrder(5); }, {3, 2, 1}},
      {"new sprite with a lower order",
       [&] {
         four = e.CreateObject("Four");
         sprite(four, 4, -1);
       },
       {4, 3, 2, 1}},
      {"orders back to equal", [&] { s1->SetSortingOrder(0); }, {4, 1, 3, 2}},
      {"hidden parent hides its child", [&] { one->SetActive(false); }, {4, 2}},
      {"shown again", [&] { one->SetActive(true); }, {4, 1, 3, 2}},
      {"no texture, not drawn", [&] { s2->SetTexture(nullptr); }, {4, 1, 3}},
      {"texture back", [&] { s2->SetTexture(Textures::White()); }, {4, 1, 3, 2}},
      {"child moved to the end", [&] { three->SetParent(nullptr); }, {4, 1, 2, 3}},
      {"component removed", [&] { e.DestroyComponentNow(s1); }, {4, 2, 3}},
      {"object removed", [&] { e.DestroyNow(four); }, {2, 3}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    e.Frame();
    EXPECT_TRUE(e.lastFrameDrawn());
    EXPECT_EQ(r.seen, s.drawn);
  }
}

namespace {
// A widget-like family: a component with a second, non-component base, one level deeper, and one
// of neither.
class Pressable : public ComponentOf<Pressable>, public PointerHandler {};
class Button : public ComponentOf<Button, Pressable> {};
class Plain : public ComponentOf<Plain> {};
}  // namespace

TEST(ComponentCast, AnswersAsDynamicCastDoesEveryTime) {
  SceneObject o("Holder");
  std::vector<Component*> comps = {o.AddComponent<Plain>(), o.AddComponent<Pressable>(),
                                   o.AddComponent<Button>(), o.AddComponent<BoxCollider>(),
                                   o.AddComponent<Button>()};
  for (int round = 0; round < 2; ++round)  // the first asks dynamic_cast, the second the memory
    for (Component* c : comps) {
      SCOPED_TRACE(typeid(*c).name());
      EXPECT_EQ(ComponentCast<PointerHandler>(c), dynamic_cast<PointerHandler*>(c));
      EXPECT_EQ(ComponentCast<Pressable>(c), dynamic_cast<Pressable*>(c));
      EXPECT_EQ(ComponentCast<Button>(c), dynamic_cast<Button*>(c));
      EXPECT_EQ(ComponentCast<BoxCollider>(c), dynamic_cast<BoxCollider*>(c));
    }
  EXPECT_EQ(o.GetComponent<PointerHandler>(), dynamic_cast<PointerHandler*>(comps[1]));
  EXPECT_EQ(o.GetComponents<Button>().size(), 2u);
}
