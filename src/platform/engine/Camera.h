#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vorna {

// Orthographic camera looking at its object's x, y. `orthographicSize` is half the visible height in
// world units; half the visible width follows from the screen's aspect.
class Camera : public ComponentOf<Camera> {
 public:
  explicit Camera(float orthographicSize = 5.0f) : orthographicSize(orthographicSize) {}

  float orthographicSize;

  void Awake() override;
  void OnDestroy() override;

  // The camera that draws the world (the last one that woke up and still lives).
  static Camera* main();

  float HalfHeight() const { return orthographicSize; }
  float HalfWidth() const;
  int pixelWidth() const;
  int pixelHeight() const;
  // Screen pixels (origin top-left, y down) to a world point at z = 0.
  Vec3 ScreenToWorldPoint(Vec2 screen) const;
  Vec2 WorldToScreenPoint(Vec3 world) const;
  // World units to pixels.
  float PixelsPerUnit() const;
};

}  // namespace vorna
