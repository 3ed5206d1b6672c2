#pragma once

#include <string>
#include <variant>

#include "platform/engine/Key.h"
#include "platform/engine/Math.h"

namespace vorna {

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
  PointerPhase phase;
  int id;  // 0: mouse; touch fingers get their own ids
  Vec2 screen;
};

// A turn of the mouse wheel over a point: `dy` in notches, positive when turned away from the player.
struct WheelEvent {
  Vec2 screen;
  float dy;
};

// Text the player typed (or an input method committed), UTF-8.
struct TextEvent {
  std::string utf8;
};

// An input method's composition so far, not yet text.
struct TextEditingEvent {
  std::string utf8;
  int cursor;
};

struct KeyEvent {
  Key key;
};

// What the engine's one input queue holds: a platform backend, the bot, a script or a test fills it,
// the next frame delivers it.
using InputEvent = std::variant<PointerEvent, WheelEvent, TextEvent, TextEditingEvent, KeyEvent>;

}  // namespace vorna
