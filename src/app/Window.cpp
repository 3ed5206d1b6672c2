/*
 * Sizes the desktop window, gives it its icon, and turns window events into an in-game pause.
 * DefaultWindowSize asks SDL for the usable area and leaves the arithmetic to FitWindowToDisplay,
 * while SetUpWindow works on the window the renderer already has. OnWindowEvent passes an event on
 * and, if a reason for being away comes back, lets PauseForBackground check the scene and fire the
 * pause event.
 */
#include "app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "platform/backends/SdlInput.h"
#include "platform/backends/SdlRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "scenes/art/AppIcon.h"

namespace vorna {

namespace {

constexpr double kShareOfDisplay = 0.9;
constexpr int kMinWidth = 180, kMinHeight = 320;
// The window manager scales one picture for the title bar and the task switcher; drawn large,
// it stays sharp in both.
constexpr int kWindowIconSize = 128;

}  // namespace

WindowSize FitWindowToDisplay(int usableWidth, int usableHeight) {
  const double maxW = std::floor(usableWidth * kShareOfDisplay);
  const double maxH = std::floor(usableHeight * kShareOfDisplay);
  // Height leads: 1366x768 allows 1229x691, which gives 388x691. Only a narrow area lets width
  // lead: 600x1200 allows 540x1080, the 607 wanted is too wide, so the result is 540x960.
  double h = maxH, w = std::floor(h * 9 / 16);
  if (w > maxW) {
    w = maxW;
    h = std::floor(w * 16 / 9);
  }
  // The minimum wins over the fit: a 300x300 area gives 151x270, which is raised to 180x320.
  return {std::max(kMinWidth, static_cast<int>(w)), std::max(kMinHeight, static_cast<int>(h))};
}

WindowSize DefaultWindowSize(WindowSize fallback) {
  // A centred new window opens on the first display.
  SDL_Rect usable{};
  // SDL returns non-zero on failure; an empty area is refused too, as it would otherwise come out
  // as the minimum size.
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
  SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
  TexturePtr icon = AppIcon::Render(kWindowIconSize);
  // The surface borrows the icon's pixels instead of copying them, so `icon` must outlive it. The
  // pitch is four bytes a pixel.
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

bool PauseForBackground(Engine& engine, const char* why) {
  // The game of the loaded "Game" scene, not one left over from an earlier load.
  SceneObject* logic = engine.FindActive("LogicInstance");
  SGameManager* game = logic ? logic->GetComponent<SGameManager>() : nullptr;
  if (!game || game != SGameManager::Instance()) return false;
  const GameState state = game->currentState();
  if (state != GameState::Playing_WaitOperation && state != GameState::Playing_ProcessLogic) return false;
  SceneObject* canvas = engine.FindActive("Canvas");
  SceneObject* pause = canvas ? canvas->FindChild("Panel_Pause") : nullptr;
  if (!pause || pause->activeSelf()) return false;
  Log::Info("window -> {0}: the game pauses", why);
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_PAUSE, {});
  return true;
}

void OnWindowEvent(Engine& engine, const SDL_Event& event, bool pauseInBackground) {
  // Null means the event is no reason to pause; otherwise the text is the reason that gets logged.
  const char* away = HandleWindowEvent(engine, event);
  if (away && pauseInBackground) PauseForBackground(engine, away);
}

}  // namespace vorna
