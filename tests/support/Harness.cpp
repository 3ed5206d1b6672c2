/*
 * Drives an engine by hand, one fixed step per frame, on a null or offscreen renderer. Pointer
 * calls convert a world point to screen pixels and push the event without stepping, so the caller
 * steps afterwards to let frames run.
 */
#include "support/Harness.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "platform/backends/SdlRenderer.h"
#include "platform/backends/SdlTextInput.h"
#include "platform/engine/Camera.h"

namespace vorna::test {

Harness::Harness(int width, int height, Backend backend) {
  // Console output from the game would drown test reports; VORNA_TEST_LOG=1 shows it.
  const char* show = std::getenv("VORNA_TEST_LOG");
  Log::SetConsoleEnabled(show && *show == '1');
  if (backend == Backend::Software) {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) sdlStarted_ = true;
    std::string err;
    renderer_ = SdlRenderer::CreateOffscreen(width, height, &err);
  }
  // Covers both the Null backend and an offscreen renderer that could not be created.
  if (!renderer_) renderer_ = std::make_unique<NullRenderer>(width, height);
  engine_ = std::make_unique<Engine>(renderer_.get());
  keyboard_ = std::make_unique<SdlTextInput>();
  engine_->SetTextInput(keyboard_.get());
  engine_->SetFixedStep(kStep);
}

Harness::~Harness() {
  // The engine was given a raw pointer to the renderer, so it goes first; the renderer goes before
  // SDL's video stops.
  engine_.reset();
  renderer_.reset();
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Harness::Step(int frames) {
  for (int i = 0; i < frames; ++i) engine_->Frame();
}

// 0.5 s gives 30 frames, 0.02 s (1.2 frames) gives 1, and less than half a frame gives none.
void Harness::StepSeconds(double seconds) {
  Step(static_cast<int>(std::lround(seconds / kStep)));
}

Vec2 Harness::ToScreen(Vec3 world) const {
  if (Camera* cam = engine_->mainCamera()) return cam->WorldToScreenPoint(world);
  return {renderer_->width() / 2.0f, renderer_->height() / 2.0f};
}

void Harness::Press(Vec3 world, int pointer) {
  engine_->PushPointer({PointerPhase::Down, pointer, ToScreen(world)});
}
void Harness::Move(Vec3 world, int pointer) {
  engine_->PushPointer({PointerPhase::Move, pointer, ToScreen(world)});
}
void Harness::Release(Vec3 world, int pointer) {
  engine_->PushPointer({PointerPhase::Up, pointer, ToScreen(world)});
}

}  // namespace vorna::test
