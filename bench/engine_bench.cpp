// One engine frame on the null renderer: empty, and with the load of a busy board.
// Compare the two to see what the engine itself costs per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Tween.h"

using namespace vorna;

namespace {

void BM_EmptyFrame(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  NullRenderer renderer(1080, 1920);
  Engine engine(&renderer);
  engine.SetFixedStep(1.0f / 60.0f);
  engine.CreateObject("Main Camera")->AddComponent<Camera>(4.8f);
  for (auto _ : state) engine.Frame();
}
BENCHMARK(BM_EmptyFrame);

void BM_BusyFrame(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  NullRenderer renderer(1080, 1920);
  Engine engine(&renderer);
  engine.SetFixedStep(1.0f / 60.0f);
  engine.CreateObject("Main Camera")->AddComponent<Camera>(4.8f);
  SceneObject* board = engine.CreateObject("Board");
  std::vector<SceneObject*> cells;
  for (int i = 0; i < 100; ++i) {
    SceneObject* cell = board->AddChild("Block_" + std::to_string(i));
    cell->SetLocalPosition({(i % 10) * 0.6f - 2.7f, (i / 10) * 0.6f - 2.7f, 0});
    cell->AddComponent<SpriteRenderer>(Textures::RoundedBlock(), Color{0.2f, 0.3f, 0.8f, 1},
                                       Vec2{0.56f, 0.56f}, i % 3);
    cells.push_back(cell);
  }
  // Twenty animations that outlast the run, so every frame advances all of them.
  for (int i = 0; i < 20; ++i) {
    if (i % 2) {
      Tween::Move(cells[i], {3, 3, 0}, 1e6f)->Play();
    } else {
      Tween::Scale(cells[i], 0.5f, 1e6f)->Play();
    }
  }
  for (auto _ : state) engine.Frame();
  state.counters["sprites_drawn_per_frame"] =
      benchmark::Counter(static_cast<double>(renderer.draws()) / static_cast<double>(renderer.frames()));
}
BENCHMARK(BM_BusyFrame);

}  // namespace

namespace {

// A plain SDL clear-and-present of a 1080x1920 offscreen surface: the floor under any frame the
// software renderer draws.
void BM_SdlClearPresent1080x1920(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 14, 16, 26, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SdlClearPresent1080x1920);

// The floor a drawn game frame is held to: a clear, 100 half-transparent block-sized rectangles and
// a present, on the same 1080x1920 offscreen surface.
void BM_SdlClearRectsPresent1080x1920(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 14, 16, 26, 255);
    SDL_RenderClear(r);
    for (int k = 0; k < 100; ++k) {
      SDL_Rect rect{(k % 10) * 108, (k / 10) * 192, 90, 90};
      SDL_SetRenderDrawColor(r, static_cast<Uint8>(60 + k), 120, 200, 128);
      SDL_RenderFillRect(r, &rect);
    }
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SdlClearRectsPresent1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace
