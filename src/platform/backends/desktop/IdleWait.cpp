#include "platform/backends/desktop/IdleWait.h"

#include <algorithm>
#include <cmath>

#include "platform/backends/desktop/HttpClient.h"
#include "platform/engine/Engine.h"

// Last: the X11 headers it pulls in define macros (None, Status) that clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace vorna {

namespace {

// The socket of the display connection, or -1 where SDL's events cannot be waited on as a file.
int DisplayFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

bool EventQueued() {
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

int SnoozeLimitMs(const Engine& engine, int maxMs) {
  const double snooze = engine.SecondsToNextSnooze();
  if (snooze < 0) return maxMs;
  return std::min(maxMs, static_cast<int>(std::ceil(snooze * 1000.0)));
}

}  // namespace

void WaitForWork(Engine& engine, HttpClient* http, SDL_Window* window, int maxMs) {
  if (engine.WantsFrames()) return;
  maxMs = SnoozeLimitMs(engine, maxMs);
  if (!http || !http->HasPending()) {
    // Nothing on the network: SDL's own wait sleeps on the display.
    SDL_WaitEventTimeout(nullptr, maxMs);
    return;
  }
  // Events that do not come through the display's socket (joysticks, events pushed by other
  // threads) are looked for between slices; without the socket every slice is short.
  const int fd = DisplayFd(window);
  const int slice = fd >= 0 ? 250 : 10;
  const Uint64 start = SDL_GetTicks64();
  for (;;) {
    if (EventQueued()) return;
    const int elapsed = static_cast<int>(SDL_GetTicks64() - start);
    if (elapsed >= maxMs) return;
    http->Wait(std::min(slice, maxMs - elapsed), fd);
    http->Poll();
    if (engine.WantsFrames() || !http->HasPending()) return;
  }
}

}  // namespace vorna
