// The smallest program that proves the web cache links and works: SDL2 drawing through WebGL,
// SDL_ttf with the wasm FreeType, SDL_image saving and loading a PNG, SDL_mixer opening the
// audio device and loading a WAV, fmt, spdlog and nlohmann-json, on a browser frame callback.
// tests/web/smoke.test.mjs reads the line it logs after the first frame and checks the
// screenshot against it.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <emscripten.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The test looks for these colours in the screenshot; the line logged after the first frame
// repeats them so the two cannot drift apart.
constexpr SDL_Color kClear{32, 96, 160, 255};
constexpr SDL_Color kRect{230, 180, 40, 255};
constexpr SDL_Color kText{255, 255, 255, 255};
constexpr SDL_Rect kRectArea{20, 20, 120, 60};
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A PNG round trip through MEMFS: miniz writes it, stb_image reads it back.
std::string png_round_trip(SDL_Surface* surface) {
  if (IMG_SavePNG(surface, "/tmp/smoke.png") != 0) return std::string("save:") + IMG_GetError();
  SDL_Surface* back = IMG_Load("/tmp/smoke.png");
  if (!back) return std::string("load:") + IMG_GetError();
  const bool same = back->w == surface->w && back->h == surface->h;
  SDL_FreeSurface(back);
  return same ? "ok" : "size";
}

// Opens the audio device (the browser's AudioContext, suspended until the first tap) and loads
// a short WAV made in memory, as the game's sound effects are.
std::string audio_check() {
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return std::string("open:") + Mix_GetError();
  const std::uint32_t rate = 22050, samples = 2205, bytes = samples * 2;
  std::vector<std::uint8_t> wav(44 + bytes, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = (v >> (8 * i)) & 255;
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    wav[at] = v & 255;
    wav[at + 1] = v >> 8;
  };
  SDL_memcpy(wav.data(), "RIFF", 4);
  put32(4, 36 + bytes);
  SDL_memcpy(wav.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, rate);
  put32(28, rate * 2);
  put16(32, 2);
  put16(34, 16);
  SDL_memcpy(wav.data() + 36, "data", 4);
  put32(40, bytes);
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!chunk) return std::string("wav:") + Mix_GetError();
  Mix_FreeChunk(chunk);
  return "ok";
}

struct Smoke {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* text = nullptr;
  SDL_Rect text_area{20, 110, 0, 0};
  std::string png, audio;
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
    spdlog::info(
        fmt::format("smoke: first frame renderer={} size={}x{} clear={},{},{} rect={},{},{},{}:{},{},{} "
                    "text={},{},{},{} png={} audio={}",
                    info.name, kWidth, kHeight, kClear.r, kClear.g, kClear.b, kRectArea.x, kRectArea.y,
                    kRectArea.w, kRectArea.h, kRect.r, kRect.g, kRect.b, s.text_area.x, s.text_area.y,
                    s.text_area.w, s.text_area.h, s.png, s.audio));
  }
}

[[noreturn]] void fail(const char* what, const char* error) {
  spdlog::error("smoke: {} failed: {}", what, error);
  std::exit(1);
}

}  // namespace

int main() {
  static Smoke s;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) fail("SDL_Init", SDL_GetError());
  if (TTF_Init() != 0) fail("TTF_Init", TTF_GetError());
  // The window size goes through nlohmann-json only to prove it compiles and runs here.
  const auto size = nlohmann::json::parse(fmt::format(R"({{"w":{},"h":{}}})", kWidth, kHeight));
  s.window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              size.at("w").get<int>(), size.at("h").get<int>(), 0);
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
  s.png = png_round_trip(surface);
  SDL_FreeSurface(surface);
  s.audio = audio_check();
  TTF_CloseFont(font);

  // Frames come from the browser's animation callback; main returns at once and the page stays
  // responsive.
  emscripten_set_main_loop_arg(frame, &s, 0, false);
  return 0;
}
