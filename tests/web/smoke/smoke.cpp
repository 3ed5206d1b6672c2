// The smallest program that proves the web cache links and draws: SDL2 through WebGL, SDL_ttf
// with the wasm FreeType, fmt and spdlog, on a browser frame callback. tests/web/smoke.test.mjs
// reads the line it logs after the first frame and checks the screenshot against it.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

namespace {

// The test looks for these colours in the screenshot; the line logged after the first frame
// repeats them so the two cannot drift apart.
constexpr SDL_Color kClear{32, 96, 160, 255};
constexpr SDL_Color kRect{230, 180, 40, 255};
constexpr SDL_Color kText{255, 255, 255, 255};
constexpr SDL_Rect kRectArea{20, 20, 120, 60};
constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Smoke {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* text = nullptr;
  SDL_Rect text_area{20, 110, 0, 0};
  int frames = 0;
};

void frame(void* arg) {
  auto& s = *static_cast<Smoke*>(arg);
  SDL_SetRenderDrawColor(s.renderer, kClear.r, kClear.g, kClear.b, kClear.a);
  SDL_RenderClear(s.renderer);
  SDL_SetRenderDrawColor(s.renderer, kRect.r, kRect.g, kRect.b, kRect.a);
  SDL_RenderFillRect(s.renderer, &kRectArea);
  SDL_RenderCopy(s.renderer, s.text, nullptr, &s.text_area);
  SDL_RenderPresent(s.renderer);
  if (++s.frames == 1) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.renderer, &info);
    // One line that says everything the test checks: where to look and what to expect there.
    spdlog::info(fmt::format(
        "smoke: first frame renderer={} size={}x{} clear={},{},{} rect={},{},{},{}:{},{},{} "
        "text={},{},{},{}",
        info.name, kWidth, kHeight, kClear.r, kClear.g, kClear.b, kRectArea.x, kRectArea.y,
        kRectArea.w, kRectArea.h, kRect.r, kRect.g, kRect.b, s.text_area.x, s.text_area.y,
        s.text_area.w, s.text_area.h));
  }
}

[[noreturn]] void fail(const char* what, const char* error) {
  spdlog::error("smoke: {} failed: {}", what, error);
  std::exit(1);
}

}  // namespace

int main() {
  static Smoke s;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_Init", SDL_GetError());
  if (TTF_Init() != 0) fail("TTF_Init", TTF_GetError());
  s.window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                              kHeight, 0);
  if (!s.window) fail("SDL_CreateWindow", SDL_GetError());
  // Accelerated only: in the browser that is WebGL, which is what the game draws with.
  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
  if (!s.renderer) fail("SDL_CreateRenderer", SDL_GetError());

  // Packaged into the page's data file by --preload-file (see CMakeLists.txt).
  TTF_Font* font = TTF_OpenFont("/fonts/smoke.ttf", 28);
  if (!font) fail("TTF_OpenFont", TTF_GetError());
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, "Vornaline", kText);
  if (!surface) fail("TTF_RenderUTF8_Blended", TTF_GetError());
  s.text = SDL_CreateTextureFromSurface(s.renderer, surface);
  if (!s.text) fail("SDL_CreateTextureFromSurface", SDL_GetError());
  s.text_area.w = surface->w;
  s.text_area.h = surface->h;
  SDL_FreeSurface(surface);
  TTF_CloseFont(font);

  // Frames come from the browser's animation callback; main returns at once and the page stays
  // responsive.
  emscripten_set_main_loop_arg(frame, &s, 0, false);
  return 0;
}
