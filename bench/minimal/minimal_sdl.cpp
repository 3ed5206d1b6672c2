// The floor for start-up and presenting: open a window of the game's size with SDL_Renderer, clear
// and present once, or N times (for the clear-and-present frame cost), and exit.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int w = 540, h = 960, frames = 1;
  bool offscreen = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
      std::sscanf(argv[++i], "%dx%d", &w, &h);
    else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
      frames = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--offscreen"))
      offscreen = true;
  }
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
  for (int i = 0; i < frames; ++i) {
    SDL_SetRenderDrawColor(r, 14, 16, 26, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  if (surface) SDL_FreeSurface(surface);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
