#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vorna {

// A rectangle around its object (world units at scale 1, scaled with the object) that receives
// pointer presses.
class BoxCollider : public ComponentOf<BoxCollider> {
 public:
  BoxCollider() = default;
  BoxCollider(Vec2 size, Vec2 offset = {}) : size(size), offset(offset) {}
  Vec2 size{1, 1};
  Vec2 offset{};

  bool Contains(Vec3 worldPoint) const;
};

// Implemented by components that want the drag that begins with a press on their object's collider.
// The drag belongs to that object: OnPointerDrag every frame while that pointer stays down,
// OnPointerUp when it goes up, wherever it is. Positions are screen pixels.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(Vec2 /*screen*/) {}
  virtual void OnPointerDrag(Vec2 /*screen*/) {}
  virtual void OnPointerUp(Vec2 /*screen*/) {}
};

}  // namespace vorna
