#pragma once

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIRect.h"
#include "support/Harness.h"

namespace vorna::test {

// A live canvas on a headless engine, with helpers that press through the real pointer path.
struct UiRig {
  Harness h;
  SceneObject* canvasObject;
  UICanvas* canvas;

  explicit UiRig(int width = 540, int height = 960, Harness::Backend backend = Harness::Backend::Null)
      : h(width, height, backend) {
    canvasObject = h.engine().CreateObject("Canvas");
    canvas = canvasObject->AddComponent<UICanvas>();
  }

  // A child with a rectangle pinned at `anchor` (reference pixels from there to its pivot).
  SceneObject* Add(SceneObject* parent, std::string name, const UIRect& rect) {
    SceneObject* o = parent->AddChild(std::move(name));
    o->AddComponent<UIRect>(rect);
    return o;
  }

  Vec2 Center(const SceneObject* obj) {
    auto r = canvas->ScreenRectOf(obj);
    return r ? Vec2{r->x + r->w / 2, r->y + r->h / 2} : Vec2{-1, -1};
  }

  void Down(Vec2 p, int id = 0) { h.engine().PushPointer({PointerPhase::Down, id, p}); }
  void MoveTo(Vec2 p, int id = 0) { h.engine().PushPointer({PointerPhase::Move, id, p}); }
  void Up(Vec2 p, int id = 0) { h.engine().PushPointer({PointerPhase::Up, id, p}); }
  // Press and release at the same point, a frame apart.
  void Tap(Vec2 p) {
    Down(p);
    h.Step();
    Up(p);
    h.Step();
  }
};

}  // namespace vorna::test
