#include <gtest/gtest.h>

#include "platform/Recorder.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/Harness.h"

using namespace vorna;
using test::Recorder;
using Journal = std::vector<std::string>;

namespace {

// Adds a component from its own Start, as a game object that builds things at start-up would.
class Spawner : public ComponentOf<Spawner> {
 public:
  Spawner() = default;
  explicit Spawner(Journal* j) : journal(j) {}
  Journal* journal = nullptr;
  void Start() override {
    auto* r = gameObject()->AddComponent<Recorder>(journal, "late");
    r->logUpdates = true;
  }
};

}  // namespace

TEST(Lifecycle, SceneWakesEverythingBeforeAnythingStartsThenUpdatesInOrder) {
  Journal j;  // outlives the engine, whose teardown still reports OnDestroy
  test::Harness h;
  h.engine().RegisterScene("One", [&](Engine& e) {
    SceneObject* logic = e.CreateObject("LogicInstance");
    logic->AddComponent<Recorder>(&j, "board");
    logic->AddComponent<Recorder>(&j, "game");
    e.CreateObject("Other")->AddChild("Child")->AddComponent<Recorder>(&j, "child");
  });
  h.engine().LoadSceneNow("One");
  EXPECT_EQ(
      j, (Journal{"board Awake", "game Awake", "child Awake", "board Start", "game Start", "child Start"}));
  j.clear();
  h.Step(2);
  auto* board = h.engine().FindActive("LogicInstance")->GetComponent<Recorder>();
  EXPECT_EQ(board->updates, 2);
  EXPECT_TRUE(j.empty());
}

TEST(Lifecycle, SceneLoadHappensAtEndOfFrameAndKeepsPersistentObjects) {
  Journal j;  // outlives the engine, whose teardown still reports OnDestroy
  test::Harness h;
  Recorder* kept = nullptr;
  h.engine().RegisterScene("A", [&](Engine& e) {
    e.CreateObject("Old")->AddComponent<Recorder>(&j, "old");
    if (!kept) {
      SceneObject* k = e.CreateObject("Audio");
      kept = k->AddComponent<Recorder>(&j, "kept");
      e.DontDestroyOnLoad(k);
    }
  });
  h.engine().RegisterScene(
      "B", [&](Engine& e) { e.CreateObject("New")->AddComponent<Recorder>(&j, "new")->logUpdates = true; });
  h.engine().LoadSceneNow("A");
  h.Step(1);
  j.clear();

  h.engine().LoadScene("B");
  EXPECT_NE(h.engine().FindActive("Old"), nullptr);  // nothing changes until the frame ends
  EXPECT_TRUE(j.empty());
  h.Step(1);
  // Built and woken as the frame ends; it starts as the next frame begins, before its first update.
  EXPECT_EQ(j, (Journal{"old OnDestroy", "new Awake"}));
  EXPECT_EQ(h.engine().FindActive("Old"), nullptr);
  EXPECT_EQ(h.engine().activeScene(), "B");
  h.Step(1);
  EXPECT_EQ(j, (Journal{"old OnDestroy", "new Awake", "new Start", "new Update"}));
  h.engine().FindActive("New")->GetComponent<Recorder>()->logUpdates = false;
  int before = kept->updates;
  h.Step(3);
  EXPECT_EQ(kept->updates, before + 3);
  EXPECT_EQ(h.engine().FindActive("Audio"), kept->gameObject());

  // Loading the first scene again brings back its objects but the kept one is not woken twice.
  j.clear();
  h.engine().LoadScene("A");
  h.Step(2);
  EXPECT_EQ(j, (Journal{"new OnDestroy", "old Awake", "old Start"}));
}

TEST(Lifecycle, UnknownSceneIsAnErrorAndChangesNothing) {
  test::Harness h;
  h.engine().RegisterScene("A", [](Engine& e) { e.CreateObject("Thing"); });
  h.engine().LoadSceneNow("A");
  h.log().Clear();
  h.engine().LoadScene("Nowhere");
  h.Step(1);
  EXPECT_EQ(h.engine().activeScene(), "A");
  EXPECT_NE(h.engine().FindActive("Thing"), nullptr);
  auto errors = h.log().Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Nowhere"), std::string::npos);
}

TEST(Lifecycle, ComponentAddedAtRunTimeWakesAtOnceAndStartsBeforeItsFirstUpdate) {
  Journal j;  // outlives the engine, whose teardown still reports OnDestroy
  test::Harness h;
  SceneObject* obj = h.engine().CreateObject("Obj");
  obj->AddComponent<Spawner>(&j);
  EXPECT_TRUE(j.empty());
  h.Step(1);  // Spawner starts and adds the late recorder, which wakes at once
  EXPECT_EQ(j, (Journal{"late Awake"}));
  h.Step(1);
  EXPECT_EQ(j, (Journal{"late Awake", "late Start", "late Update"}));
}

TEST(Lifecycle, InactiveObjectsNeitherStartNorUpdateUntilActivated) {
  Journal j;  // outlives the engine, whose teardown still reports OnDestroy
  test::Harness h;
  SceneObject* panel = h.engine().CreateObject("Panel");
  auto* r = panel->AddChild("Inner")->AddComponent<Recorder>(&j, "inner");
  panel->SetActive(false);
  h.Step(3);
  EXPECT_EQ(j, (Journal{"inner Awake"}));
  EXPECT_EQ(r->updates, 0);
  panel->SetActive(true);
  h.Step(1);
  EXPECT_EQ(j, (Journal{"inner Awake", "inner Start"}));
  EXPECT_EQ(r->updates, 1);
}

TEST(Lifecycle, DeferredDelayedAndImmediateDestruction) {
  Journal j;  // outlives the engine, whose teardown still reports OnDestroy
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* parent = e.CreateObject("Parent");
  SceneObject* deferred = parent->AddChild("Deferred");
  deferred->AddComponent<Recorder>(&j, "deferred");
  SceneObject* now = parent->AddChild("Now");
  now->AddComponent<Recorder>(&j, "now");
  now->AddChild("Grandchild")->AddComponent<Recorder>(&j, "grandchild");
  SceneObject* later = parent->AddChild("Later");
  later->AddComponent<Recorder>(&j, "later");
  j.clear();

  e.Destroy(deferred);
  EXPECT_EQ(parent->FindChild("Deferred"), deferred);  // still there until the frame ends
  e.DestroyNow(now);
  EXPECT_EQ(parent->FindChild("Now"), nullptr);
  EXPECT_EQ(j, (Journal{"now OnDestroy", "grandchild OnDestroy"}));
  h.Step(1);
  EXPECT_EQ(parent->FindChild("Deferred"), nullptr);
  EXPECT_EQ(parent->ChildCount(), 1u);

  j.clear();
  e.Destroy(later, 0.5);
  h.Step(29);
  EXPECT_EQ(parent->FindChild("Later"), later);
  h.Step(1);  // 30 frames of 1/60 s
  EXPECT_EQ(parent->FindChild("Later"), nullptr);
  EXPECT_EQ(j, (Journal{"later OnDestroy"}));
}

TEST(Lifecycle, DestroyingAnObjectFromItsOwnUpdateIsSafe) {
  struct SelfDestruct : ComponentOf<SelfDestruct> {
    int* after = nullptr;
    void Update() override {
      engine()->DestroyNow(gameObject());
      ++*after;  // the component's memory outlives the call
    }
  };
  test::Harness h;
  int after = 0;
  h.engine().CreateObject("Bomb")->AddComponent<SelfDestruct>()->after = &after;
  h.Step(3);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(h.engine().FindActive("Bomb"), nullptr);
}
