#include "flow/SCameraScaler.h"

#include "board/BoardGeometry.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

void SCameraScaler::Start() {
  if (auto* camera = gameObject()->GetComponent<vorna::Camera>()) _sceneSize = camera->orthographicSize;
  Fit();
}

void SCameraScaler::Update() {
  vorna::Engine* engine = this->engine();
  if (engine && (engine->screenWidth() != _fittedWidth || engine->screenHeight() != _fittedHeight)) {
    // The fit only ever widens the scene's own view, so a screen that grows back gets it back.
    if (auto* camera = gameObject()->GetComponent<vorna::Camera>()) camera->orthographicSize = _sceneSize;
    Fit();
  }
}

void SCameraScaler::Fit() {
  auto* camera = gameObject()->GetComponent<vorna::Camera>();
  vorna::Engine* engine = this->engine();
  if (!camera || !engine) return;
  _fittedWidth = engine->screenWidth();
  _fittedHeight = engine->screenHeight();
  const float screenHeight = static_cast<float>(engine->screenHeight());
  const float screenWidth = static_cast<float>(engine->screenWidth());
  // fmt writes a float the shortest way that reads back the same: 1920 as "1920".
  vorna::Log::Debug("SCameraScaler -----> current screenHeight: {}", screenHeight);
  float size = camera->orthographicSize;
  const float aspect = screenWidth / screenHeight;
  if (const std::optional<float> widened = BoardGeometry::WidenedHalfHeight(size, aspect, devWidth)) {
    size = *widened;
    vorna::Log::Debug("SCameraScaler -----> change new orthographicSize: {}", size);
    camera->orthographicSize = size;
  }
}
