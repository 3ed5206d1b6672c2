#pragma once

#include <functional>
#include <optional>

#include "platform/engine/Key.h"

union SDL_Event;

namespace vorna {

class Engine;

// SDL's events turned into what the engine understands: pointer presses, moves and releases from
// the mouse and from touch, the wheel, text, an input method's composition and keys go into the
// engine's input queue; window events reach the renderer and ask for redraws.
class SdlInput {
 public:
  explicit SdlInput(Engine& engine) : engine_(engine) {}

  // Called when the window loses the focus, is minimised or the app is sent to the background,
  // with the reason in words ("focus lost").
  std::function<void(const char* why)> onLeaveForeground;

  // Feeds one event to the engine; false when the player asked to quit.
  bool Handle(const SDL_Event& event);
  // Feeds every queued event; false as soon as one asks to quit.
  bool HandleQueued();
  // Waits up to `ms` for an event and feeds it; false when it asked to quit.
  bool WaitAndHandle(int ms);

 private:
  Engine& engine_;
};

// The engine's key for an SDL key code, or nothing for a key the game has no use for.
std::optional<Key> KeyFromSdl(int sdlKeycode);

// A window or app event: a new size reaches the renderer (the camera fit and the widget layout
// follow from it) and is drawn even on a screen where nothing moves. Returns why the app is leaving
// the foreground (focus lost, minimised, sent to the background), or null.
const char* HandleWindowEvent(Engine& engine, const SDL_Event& event);

}  // namespace vorna
