// The floor for start-up and presenting: open a window of the game's size with SDL_Renderer (or an
// offscreen software surface), clear and present once, or N times, optionally with a number of
// blended rectangles each frame, and exit. With --report it prints the mean CPU time of a frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}
}  // namespace

int main(int argc, char** argv) {
  int w = 540, h = 960, frames = 1, rects = 0;
  bool offscreen = false, report = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
      std::sscanf(argv[++i], "%dx%d", &w, &h);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
      frames = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--rects") && i + 1 < argc)
      rects = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--offscreen"))
      offscreen = true;
    else if (!std::strcmp(argv[i], "--report"))
      report = true;
  }
  // The same choice the game makes: a software window is copied, not pushed through GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* r = nullptr;
  if (offscreen) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    r = SDL_CreateSoftwareRenderer(surface);
  } else {
    window =
        SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!r && window) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!r) return 1;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  const double t0 = CpuMs();
  for (int i = 0; i < frames; ++i) {
    SDL_SetRenderDrawColor(r, 14, 16, 26, 255);
    SDL_RenderClear(r);
    for (int k = 0; k < rects; ++k) {
      // Block-sized rectangles spread over the screen, half transparent.
      SDL_Rect rect{(k % 10) * w / 10, (k / 10 % 10) * h / 10, w / 12, w / 12};
      SDL_SetRenderDrawColor(r, 60 + k, 120, 200, 128);
      SDL_RenderFillRect(r, &rect);
    }
    SDL_RenderPresent(r);
  }
  if (report) std::printf("frame: %.2f ms\n", (CpuMs() - t0) / frames);
  SDL_DestroyRenderer(r);
  if (surface) SDL_FreeSurface(surface);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
