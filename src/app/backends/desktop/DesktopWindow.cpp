#include "app/backends/desktop/DesktopWindow.h"

#include <SDL.h>

#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Log.h"
#include "scenes/art/AppIcon.h"

namespace vorna {

namespace {

// The window manager scales one picture for the title bar and the task switcher; drawn large,
// it stays sharp in both.
constexpr int kWindowIconSize = 128;

}  // namespace

WindowSize DefaultWindowSize(WindowSize fallback) {
  // A centred new window opens on the first display.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return fallback;
  const WindowSize fit = FitWindowToDisplay(usable.w, usable.h);
  Log::Info("window -> {0}x{1}, fitted to the {2}x{3} usable area of the display", fit.w, fit.h, usable.w,
            usable.h);
  return fit;
}

void SetUpWindow(SdlRenderer& renderer) {
  SDL_Window* window = renderer.window();
  if (!window) return;
  SDL_SetWindowResizable(window, SDL_TRUE);
  SDL_SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
  TexturePtr icon = AppIcon::Render(kWindowIconSize);
  if (SDL_Surface* s =
          SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon->rgba.data()), icon->width,
                                             icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ABGR8888)) {
    SDL_SetWindowIcon(window, s);  // SDL copies the pixels
    SDL_FreeSurface(s);
  }
  renderer.SyncOutputSize();
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  Log::Info("window -> {0}x{1}{2}", w, h,
            (SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) ? ", resizable" : "");
}

void OnWindowEvent(Engine& engine, const SDL_Event& event, bool pauseInBackground) {
  const char* away = HandleWindowEvent(engine, event);
  if (away && pauseInBackground) PauseForBackground(engine, away);
}

}  // namespace vorna
