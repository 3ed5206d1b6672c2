#pragma once

#include <SDL.h>

#include <cstdlib>

namespace vorna::test {

// SDL's video on the dummy driver for one test: offscreen renderers need it, no display does.
struct SdlVideo {
  SdlVideo() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  bool ok;
};

}  // namespace vorna::test
