/*
 * Converts between screen pixels and world units, and registers itself as the engine's main camera
 * on waking. One scale, taken from the screen height, serves both axes, and y flips sign between
 * the two spaces.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace vorna {

void Camera::Awake() {
  if (Engine* e = engine()) e->SetMainCamera(this);
}

void Camera::OnDestroy() {
  // Clears the slot only if this camera still holds it, so destroying an older one leaves its
  // successor in place.
  if (Engine* e = engine(); e && e->mainCamera() == this) e->SetMainCamera(nullptr);
}

Camera* Camera::main() {
  Engine* e = Engine::Current();
  return e ? e->mainCamera() : nullptr;
}

int Camera::pixelWidth() const {
  Engine* e = engine() ? engine() : Engine::Current();
  // Falls back to 1, as does the height, so HalfWidth does not divide by zero without an engine.
  return e ? e->screenWidth() : 1;
}

int Camera::pixelHeight() const {
  Engine* e = engine() ? engine() : Engine::Current();
  return e ? e->screenHeight() : 1;
}

float Camera::HalfWidth() const {
  return orthographicSize * static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

float Camera::PixelsPerUnit() const {
  // At 800 pixels high and orthographicSize 5 this is 80.
  return static_cast<float>(pixelHeight()) / (2.0f * orthographicSize);
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen) const {
  Vec3 c = gameObject() ? gameObject()->position() : Vec3{};
  float ppu = PixelsPerUnit();
  return {c.x + (screen.x - pixelWidth() / 2.0f) / ppu, c.y + (pixelHeight() / 2.0f - screen.y) / ppu, 0.0f};
}

Vec2 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec3 c = gameObject() ? gameObject()->position() : Vec3{};
  float ppu = PixelsPerUnit();
  return {pixelWidth() / 2.0f + (world.x - c.x) * ppu, pixelHeight() / 2.0f - (world.y - c.y) * ppu};
}

}  // namespace vorna
