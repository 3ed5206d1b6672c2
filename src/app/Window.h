#pragma once

union SDL_Event;

namespace vorna {

class Engine;
class SdlRenderer;

struct WindowSize {
  int w = 0, h = 0;
};

// The game's 9:16 design as large as fits in 90% of a display's usable area (its height, as a
// rule): a 1366x768 screen gets a window that is wholly visible.
WindowSize FitWindowToDisplay(int usableWidth, int usableHeight);
// That size for the display a new window opens on, or `fallback` when SDL cannot tell.
WindowSize DefaultWindowSize(WindowSize fallback);

// What a desktop window needs after it opens: resizable, a sensible minimum, the game's icon.
void SetUpWindow(SdlRenderer& renderer);

// Window and app events: a new size reaches the renderer (the camera fit and the widget layout
// follow from it); losing focus, being minimised or going to the background pauses a running
// game by opening the pause panel, as a phone does with an app it sends away.
void OnWindowEvent(Engine& engine, const SDL_Event& event, bool pauseInBackground);

// Opens the pause panel if a game is being played (waiting for a move or resolving one) and the
// panel is not open already. True when it did.
bool PauseForBackground(Engine& engine, const char* why);

}  // namespace vorna
