/*
 * Exercises the object tree: lookup by path, active state, world placement and copying. Some
 * objects are created by the engine and can be searched and woken, while others are built directly
 * as templates that the engine does not wake. The copying tests centre on Ref fields: when a tree
 * is cloned, references into that tree must move to the matching object in the clone, and others
 * must keep their target. Holder carries one reference of each kind so that the cases can be
 * compared side by side.
 */
#include "platform/engine/SceneObject.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

class Marker : public ComponentOf<Marker> {
 public:
  // Set on the template and read back from the copy, to show that plain fields are copied too.
  int value = 0;
};

// References kept by a base class, as a panel keeps its root.
class HolderBase : public Component {
 public:
  // Sits in the base class so the copy test can show that remapping also reaches inherited fields.
  Ref<SceneObject> inner;
};

// Holds references into its own tree and to the outside, like a shape's base block.
class Holder : public ComponentOf<Holder, HolderBase> {
 public:
  Ref<SceneObject> outer;
  Ref<Marker> innerComp;
  Ref<Marker> outerComp;
  Ref<SceneObject> unset;
};

}  // namespace

TEST(SceneObject, PathLookupIncludesInactiveButActiveSearchDoesNot) {
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* canvas = e.CreateObject("Canvas");
  SceneObject* panel = canvas->AddChild("Panel_Pause");
  SceneObject* button = panel->AddChild("Button_Close");
  // Only the panel's own flag changes: the button keeps activeSelf true but is inactive in the
  // hierarchy through its parent.
  panel->SetActive(false);

  EXPECT_EQ(canvas->Find("Panel_Pause/Button_Close"), button);
  EXPECT_EQ(canvas->FindChild("Panel_Pause"), panel);
  EXPECT_EQ(canvas->Find("Panel_Pause/Missing"), nullptr);
  // An empty path finds nothing, and does not mean the object itself.
  EXPECT_EQ(canvas->Find(""), nullptr);
  EXPECT_TRUE(button->activeSelf());
  EXPECT_FALSE(button->activeInHierarchy());

  EXPECT_EQ(e.FindActive("Button_Close"), nullptr);
  EXPECT_EQ(e.FindActive("Canvas/Panel_Pause/Button_Close"), nullptr);
  panel->SetActive(true);
  EXPECT_EQ(e.FindActive("Button_Close"), button);
  EXPECT_EQ(e.FindActive("Canvas/Panel_Pause/Button_Close"), button);
  EXPECT_EQ(button->Path(), "Canvas/Panel_Pause/Button_Close");
  canvas->SetActive(false);
  EXPECT_EQ(e.FindActive("Canvas"), nullptr);
}

TEST(SceneObject, WorldPlacementFollowsParentsAndSurvivesReparenting) {
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* a = e.CreateObject("A");
  a->SetLocalPosition({1, 2, 0});
  a->SetLocalScale({0.5f, 0.5f, 1});
  SceneObject* child = a->AddChild("Child");
  child->SetLocalPosition({2, -2, 1});
  // Parent position plus parent scale times local position: x = 1 + 0.5 * 2 = 2, y = 2 + 0.5 * -2
  // = 1, z = 0 + 1 * 1 = 1.
  EXPECT_EQ(child->position(), Vec3(2, 1, 1));
  EXPECT_EQ(child->lossyScale(), Vec3(0.5f, 0.5f, 1));

  SceneObject* b = e.CreateObject("B");
  b->SetLocalPosition({-1, 0, 0});
  b->SetLocalScale({2, 2, 1});
  // Takes index 0, so that the index of 1 below proves the new child was appended.
  b->AddChild("First");
  child->SetParent(b);
  EXPECT_EQ(child->parent(), b);
  EXPECT_EQ(child->SiblingIndex(), 1);  // attached as the last child
  EXPECT_EQ(a->ChildCount(), 0u);
  EXPECT_EQ(child->position(), Vec3(2, 1, 1));
  EXPECT_EQ(child->lossyScale(), Vec3(0.5f, 0.5f, 1));
  // Reparenting keeps the world position and solves for the local one: x = (2 + 1) / 2 = 1.5 and y
  // = (1 - 0) / 2 = 0.5.
  EXPECT_EQ(child->localPosition(), Vec3(1.5f, 0.5f, 1));

  // A null parent makes the child a root, again without moving it in the world, and active search
  // still finds it.
  child->SetParent(nullptr);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->position(), Vec3(2, 1, 1));
  EXPECT_EQ(e.FindActive("Child"), child);

  // A tree cannot be hung under itself.
  h.log().Clear();
  // The call is refused: the parent stays null and exactly one error is logged.
  a->SetParent(a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(h.log().Texts(LogLevel::Error).size(), 1u);
}

TEST(SceneObject, InstantiateCopiesTreeAndPointsInnerReferencesIntoTheCopy) {
  test::Harness h;
  Engine& e = h.engine();
  // Built without the engine, so it belongs to neither the scene nor the template tree, and
  // references to it count as outside ones.
  SceneObject outside("Outside");
  auto* outsideMarker = outside.AddComponent<Marker>();

  SceneObject tmpl("Shape");
  SceneObject* base = tmpl.AddChild("Block");
  tmpl.AddChild("Block2")->SetLocalPosition({1, 0, 0});
  auto* marker = base->AddComponent<Marker>();
  marker->value = 7;
  auto* holder = tmpl.AddComponent<Holder>();
  holder->inner = base;
  holder->outer = &outside;
  holder->innerComp = marker;
  holder->outerComp = outsideMarker;

  SceneObject* parent = e.CreateObject("Holders");
  SceneObject* copy = e.Instantiate(tmpl, parent);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parent(), parent);
  EXPECT_EQ(copy->name(), "Shape");
  // Guards the GetChild calls below, which rely on both children being present.
  ASSERT_EQ(copy->ChildCount(), 2u);
  EXPECT_EQ(copy->GetChild(1)->localPosition(), Vec3(1, 0, 0));
  auto* copied = copy->GetComponent<Holder>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, holder);
  // Inside the template: the copy's own objects (a field of the base class included).
  EXPECT_EQ(copied->inner.get(), copy->GetChild(0));
  // A component reference is remapped to the matching component on the matching object, not merely
  // to the object.
  EXPECT_EQ(copied->innerComp.get(), copy->GetChild(0)->GetComponent<Marker>());
  // Outside it, or never set: kept as they were.
  EXPECT_EQ(copied->outer.get(), &outside);
  EXPECT_EQ(copied->outerComp.get(), outsideMarker);
  EXPECT_EQ(copied->unset.get(), nullptr);
  EXPECT_EQ(copy->GetChild(0)->GetComponent<Marker>()->value, 7);
  // The template itself is untouched and never wakes.
  EXPECT_EQ(holder->inner.get(), base);
  // Remapping writes to the copy alone; if it changed the template, later copies would point into
  // the first one.
  EXPECT_EQ(holder->innerComp.get(), marker);
  EXPECT_FALSE(holder->IsAwake());
  EXPECT_TRUE(copied->IsAwake());

  // A copy of the copy points into the newest tree, not back into the first.
  SceneObject* second = e.Instantiate(*copy, parent);
  auto* again = second->GetComponent<Holder>();
  // Here the first copy acts as the template, so its inner references are the ones translated,
  // while the outside target is carried along unchanged.
  EXPECT_EQ(again->inner.get(), second->GetChild(0));
  EXPECT_EQ(again->innerComp.get(), second->GetChild(0)->GetComponent<Marker>());
  EXPECT_EQ(again->outer.get(), &outside);
  EXPECT_EQ(copied->inner.get(), copy->GetChild(0));
}

TEST(SceneObject, RefsCopiedOutsideAnInstantiateKeepTheirTarget) {
  SceneObject a("A");
  SceneObject* child = a.AddChild("Child");
  Holder plain;
  plain.inner = child;
  // Copying a component on its own has no tree to map into, so the reference keeps pointing at the
  // original child.
  Holder copied(plain);
  EXPECT_EQ(copied.inner.get(), child);
  // The copy of a whole tree (templates are made this way too) remaps like Instantiate does.
  a.AddComponent<Holder>()->inner = child;
  std::unique_ptr<SceneObject> tree = a.CloneTree();
  EXPECT_EQ(tree->GetComponent<Holder>()->inner.get(), tree->GetChild(0));
  // The earlier stand-alone copy is not affected by the clone made after it.
  EXPECT_EQ(copied.inner.get(), child);
}

TEST(SceneObject, ActivePathMayStartBelowTheRoots) {
  test::Harness h;
  Engine& e = h.engine();
  SceneObject* canvas = e.CreateObject("Canvas");
  SceneObject* content =
      canvas->AddChild("Panel_Rank")->AddChild("Scroll View")->AddChild("Viewport")->AddChild("Content");
  // The path may begin at a nested object, here two levels below the root, as long as the names
  // after it follow parent to child.
  EXPECT_EQ(e.FindActive("Scroll View/Viewport/Content"), content);
  EXPECT_EQ(e.FindActive("Canvas/Panel_Rank/Scroll View/Viewport/Content"), content);
  EXPECT_EQ(e.FindActive("Viewport/Missing"), nullptr);
  // Panel_Rank is not named in the shorter path, yet switching it off hides the match, because
  // active state is inherited from ancestors above the starting point.
  canvas->FindChild("Panel_Rank")->SetActive(false);
  EXPECT_EQ(e.FindActive("Scroll View/Viewport/Content"), nullptr);
}
