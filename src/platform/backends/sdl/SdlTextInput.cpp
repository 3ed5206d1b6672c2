/*
 * Passes text entry on to SDL; while SDL's video subsystem is not initialised, Start and Stop do
 * nothing and Active answers false.
 */
#include "platform/backends/sdl/SdlTextInput.h"

#include <SDL.h>

namespace vorna {

bool SdlTextInput::Available() const {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void SdlTextInput::Start(std::optional<RectF> area) {
  if (!Available()) return;
  if (area) {
    // Tells an input method where to put its candidate window.
    SDL_Rect rect{static_cast<int>(area->x), static_cast<int>(area->y), static_cast<int>(area->w),
                  static_cast<int>(area->h)};
    // Set before input starts, so the area is already in place.
    SDL_SetTextInputRect(&rect);
  }
  SDL_StartTextInput();
}

void SdlTextInput::Stop() {
  if (Available()) SDL_StopTextInput();
}

bool SdlTextInput::Active() const {
  return Available() && SDL_IsTextInputActive();
}

}  // namespace vorna
