#pragma once

#include "app/Window.h"

union SDL_Event;

namespace vorna {

class SdlRenderer;

// That size for the display a new window opens on, or `fallback` when SDL cannot tell.
WindowSize DefaultWindowSize(WindowSize fallback);

// What a desktop window needs after it opens: resizable, a sensible minimum, the game's icon.
void SetUpWindow(SdlRenderer& renderer);

// Window and app events: a new size reaches the renderer (the camera fit and the widget layout
// follow from it); losing focus, being minimised or going to the background pauses a running
// game by opening the pause panel, as a phone does with an app it sends away.
void OnWindowEvent(Engine& engine, const SDL_Event& event, bool pauseInBackground);

}  // namespace vorna
