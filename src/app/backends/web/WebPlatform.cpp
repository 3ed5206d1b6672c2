#include "app/backends/web/WebPlatform.h"

#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <filesystem>
#include <utility>

#include "app/Game.h"
#include "platform/audio/LateOpeningAudioDevice.h"
#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlMixerAudioDevice.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/backends/sdl/SdlTextInput.h"
#include "platform/backends/sdl/SdlUrlOpener.h"
#include "platform/backends/web/WebPreferenceStore.h"
#include "platform/backends/web/WebShareSheet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

// The browser's Back button (or a phone's back gesture) leaves the page unless a history entry of
// our own is there to go back to: one is pushed at start and again after each Back, which the game
// then gets as its back key.
// clang-format off
EM_JS(void, vorna_watch_back, (), {
  Module.vornaBackPresses = 0;
  history.pushState({vornaline: true}, "");
  window.addEventListener("popstate", () => {
    Module.vornaBackPresses++;
    history.pushState({vornaline: true}, "");
  });
});
EM_JS(int, vorna_take_back_presses, (), {
  const n = Module.vornaBackPresses || 0;
  Module.vornaBackPresses = 0;
  return n;
});
EM_JS(int, vorna_viewport_width, (), { return window.innerWidth; });
EM_JS(int, vorna_viewport_height, (), { return window.innerHeight; });
// clang-format on

}  // namespace

WebPlatform::WebPlatform(Options options) : options_(std::move(options)) {}

WebPlatform::~WebPlatform() {
  input_.reset();
  if (sdlStarted_) SDL_Quit();
}

bool WebPlatform::Open() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error("SDL could not start: {0}", SDL_GetError());
    return false;
  }
  sdlStarted_ = true;
  vorna_watch_back();
  return true;
}

std::filesystem::path WebPlatform::DataDir() {
  // The page's own files (the last screenshot) live in memory; what must last is in the page's
  // storage (preferences, the identifier).
  if (!dataDirMade_) {
    std::error_code ignored;
    std::filesystem::create_directories("/data", ignored);
    dataDirMade_ = true;
  }
  return "/data";
}

std::shared_ptr<PreferenceStore> WebPlatform::OpenPreferences() {
  return std::make_shared<WebPreferenceStore>();
}

std::unique_ptr<AudioDevice> WebPlatform::OpenAudio() {
  // The browser starts the audio context on the first tap; until then the mix is silent. Making
  // it costs a quarter of the page's start, so it is made after the first frame (OpenAudioLate).
  auto audio = std::make_unique<LateOpeningAudioDevice>(
      []() -> std::unique_ptr<AudioDevice> {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        return SdlMixerAudioDevice::Open();
      },
      LateOpeningAudioDevice::kOnlyWhenAsked);
  audio_ = audio.get();
  return audio;
}

void WebPlatform::OpenAudioLate() {
  if (audio_) audio_->Open();
}

std::unique_ptr<UrlOpener> WebPlatform::MakeUrlOpener() {
  return std::make_unique<SdlUrlOpener>();
}

std::unique_ptr<ShareSheet> WebPlatform::MakeShareSheet() {
  return std::make_unique<WebShareSheet>();
}

std::unique_ptr<Renderer> WebPlatform::OpenScreen(bool, std::string* error) {
  // The canvas fills the viewport in CSS pixels and its back buffer has the device's pixels, so
  // the game draws sharp at any pixel ratio; SDL follows the viewport's resizes and rotations.
  const int w = options_.sizeGiven ? options_.width : vorna_viewport_width();
  const int h = options_.sizeGiven ? options_.height : vorna_viewport_height();
  return SdlRenderer::CreateWindowed("Vornaline", w, h, error,
                                     SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
}

std::unique_ptr<TextInput> WebPlatform::MakeTextInput() {
  return std::make_unique<SdlTextInput>();
}

std::unique_ptr<AdsSdk> WebPlatform::MakeAds(Engine&) {
  return nullptr;
}

bool WebPlatform::PumpEvents(Engine& engine) {
  if (!input_) {
    input_ = std::make_unique<SdlInput>(engine);
    if (onLeaveForeground) input_->onLeaveForeground = onLeaveForeground;
  }
  for (int n = vorna_take_back_presses(); n > 0; --n) engine.PushInput(KeyEvent{Key::Back});
  // A page is never quit from inside: a closed tab simply stops calling.
  input_->HandleQueued();
  return true;
}

double WebPlatform::Now() {
  return emscripten_get_now() / 1000.0;
}

void WebPlatform::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden && onLeaveForeground) onLeaveForeground("tab hidden");
}

namespace {

struct Page {
  WebPlatform platform;
  Game game;
  bool over = false;
  bool drawn = false;
  explicit Page(const Options& options) : platform(options), game(platform, options) {}
};

Page* g_page = nullptr;

// A run driven by the bot or a script steps the fixed 1/60 s step several times in one of the
// browser's frames, up to a few milliseconds of them: its games are the same frame for frame, and
// a slow machine (software WebGL on two cores) plays them in minutes, not hours. The bound on
// steps leaves replies from the network, which arrive between the browser's frames, the same
// engine time to arrive in as at 60 frames a second give or take a factor of ten.
constexpr int kMaxAutomatedSteps = 10;
constexpr double kAutomatedBudgetMs = 8.0;

bool StepOnce(Page& page) {
  const bool going = page.game.Step();
  if (!page.drawn && page.game.engine() && page.game.engine()->lastFrameDrawn()) {
    // The page's load is measured to this line.
    page.drawn = true;
    Log::Info("vornaline -> first frame drawn, {0}x{1} pixels", page.game.engine()->screenWidth(),
              page.game.engine()->screenHeight());
    // Between this frame and the next, outside both.
    emscripten_async_call([](void* p) { static_cast<Page*>(p)->platform.OpenAudioLate(); }, &page, 0);
  }
  return going;
}

void Frame() {
  Page& page = *g_page;
  if (page.over || page.platform.hidden()) return;
  const Options& options = page.game.options();
  const int steps = options.autoplay || options.script ? kMaxAutomatedSteps : 1;
  const double started = emscripten_get_now();
  bool going = true;
  for (int i = 0; going && i < steps; ++i) {
    going = StepOnce(page);
    // The first frame is shown before anything else is stepped.
    if (!page.drawn || emscripten_get_now() - started > kAutomatedBudgetMs) break;
  }
  if (!going) {
    page.over = true;
    const int code = page.game.Stop();
    Log::Info("vornaline -> the run ended ({0})", code);
    emscripten_cancel_main_loop();
  }
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (g_page) g_page->platform.SetHidden(e->hidden);
  return EM_FALSE;
}

}  // namespace

std::string BrowserStatsLine() {
  return g_page ? g_page->game.stats().Line() : std::string();
}

void RunInBrowser(const Options& options) {
  // The page lives as long as the tab: nothing here is ever torn down.
  g_page = new Page(options);
  if (!g_page->game.Start()) {
    Log::Error("vornaline -> the game could not start ({0})", g_page->game.Stop());
    return;
  }
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &OnVisibility);
  // 0: the browser's own frame rate (requestAnimationFrame); the call returns at once.
  emscripten_set_main_loop(&Frame, 0, 0);
}

}  // namespace vorna
