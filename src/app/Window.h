#pragma once

namespace vorna {

class Engine;

struct WindowSize {
  int w = 0, h = 0;
};

// The smallest window the game's layout stays readable in: the canvas is scaled by at least
// min(320 / 1080, 568 / 1920), so its smallest text (34 reference pixels, the rank list's column
// heads) is drawn 10 pixels high.
inline constexpr int kMinWindowWidth = 320, kMinWindowHeight = 568;

// The game's 9:16 design as large as fits in 90% of a display's usable area (its height, as a
// rule): a 1366x768 screen gets a window that is wholly visible.
WindowSize FitWindowToDisplay(int usableWidth, int usableHeight);

// Opens the pause panel if a game is being played (waiting for a move or resolving one) and the
// panel is not open already. True when it did.
bool PauseForBackground(Engine& engine, const char* why);

}  // namespace vorna
