#pragma once

namespace vorna {

// The keys the game answers to, whatever the platform calls them. A key the game has no use for is
// never queued.
enum class Key {
  Escape,
  Back,    // a phone's back key
  Return,  // either Enter key
  Backspace,
  Delete,
  Tab,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
};

}  // namespace vorna
