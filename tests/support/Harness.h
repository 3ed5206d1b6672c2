#pragma once

#include <functional>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextInput.h"

namespace vorna::test {

// What the platform the suites are built for lends the harness: an offscreen software renderer
// and the keyboard the program uses. Without them (the portable core's suites) a software harness
// draws nothing and fields have the null keyboard.
struct HarnessBackends {
  struct Software {
    std::unique_ptr<Renderer> renderer;
    // Undoes what opening it started (the video subsystem), after the renderer has gone.
    std::function<void()> close;
  };
  std::function<Software(int width, int height)> openSoftware;
  std::function<std::unique_ptr<TextInput>()> makeKeyboard;

  static HarnessBackends& Get();
};

// The engine with headless backends, stepped by hand. Time advances 1/60 s a frame.
// Pointer input is given at world points and goes through the real dispatch.
class Harness {
 public:
  enum class Backend { Null, Software };
  explicit Harness(int width = 540, int height = 960, Backend backend = Backend::Null);
  ~Harness();

  Engine& engine() { return *engine_; }
  Renderer& renderer() { return *renderer_; }
  LogCapture& log() { return log_; }

  void Step(int frames = 1);
  // Steps the frames that `seconds` take at 1/60 s (rounded to the nearest frame).
  void StepSeconds(double seconds);
  long long frame() const { return engine_->time().frame; }

  // World point to screen pixels through the main camera (the screen centre without a camera).
  Vec2 ToScreen(Vec3 world) const;
  void Press(Vec3 world, int pointer = 0);
  void Move(Vec3 world, int pointer = 0);
  void Release(Vec3 world, int pointer = 0);

  static constexpr float kStep = 1.0f / 60.0f;

 private:
  LogCapture log_;
  // The platform's, as in the program (SDL's raises nothing unless a test starts SDL's video).
  std::unique_ptr<TextInput> keyboard_;
  HarnessBackends::Software software_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace vorna::test
