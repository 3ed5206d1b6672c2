/*
 * Builds an engine over a null or offscreen renderer and lets a test run it frame by frame.
 * Pointer calls turn a world point into pixels with the main camera as it stands at that moment,
 * then push the event to the engine; Step runs the frames.
 */
#include "support/Harness.h"

#include <cmath>
#include <cstdlib>

#include "platform/engine/Camera.h"
#include "platform/engine/NullTextInput.h"

namespace vorna::test {

HarnessBackends& HarnessBackends::Get() {
  static HarnessBackends backends;
  return backends;
}

Harness::Harness(int width, int height, Backend backend) {
  // Console output from the game would drown test reports; VORNA_TEST_LOG=1 shows it.
  const char* show = std::getenv("VORNA_TEST_LOG");
  Log::SetConsoleEnabled(show && *show == '1');
  HarnessBackends& platform = HarnessBackends::Get();
  if (backend == Backend::Software && platform.openSoftware) {
    software_ = platform.openSoftware(width, height);
    renderer_ = std::move(software_.renderer);
  }
  // Also catches a software backend that is not installed or that gave no renderer.
  if (!renderer_) renderer_ = std::make_unique<NullRenderer>(width, height);
  engine_ = std::make_unique<Engine>(renderer_.get());
  keyboard_ = platform.makeKeyboard ? platform.makeKeyboard() : std::make_unique<NullTextInput>();
  engine_->SetTextInput(keyboard_.get());
  engine_->SetFixedStep(kStep);
}

Harness::~Harness() {
  // The engine was given raw pointers to the renderer and the keyboard, so it goes first. close()
  // must follow the renderer, hence the explicit resets.
  engine_.reset();
  renderer_.reset();
  if (software_.close) software_.close();
}

void Harness::Step(int frames) {
  for (int i = 0; i < frames; ++i) engine_->Frame();
}

void Harness::StepSeconds(double seconds) {
  // As a float, kStep is slightly above 1/60, so 0.5 s divides to just under 30; truncating would
  // lose a frame.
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
