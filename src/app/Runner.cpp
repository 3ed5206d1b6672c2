#include "app/Runner.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Bot.h"
#include "app/FrameStats.h"
#include "app/ScriptDriver.h"
#include "app/ServicesScope.h"
#include "app/Window.h"
#include "flow/SAudioManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "online/OnlineServices.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/SdlMixerAudioDevice.h"
#include "platform/backends/IdleWait.h"
#include "platform/backends/OnDemandRenderer.h"
#include "platform/backends/SdlRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "platform/share/DesktopShareSheet.h"
#include "platform/share/PicturesFolder.h"
#include "platform/share/RecordingShareSheet.h"
#include "platform/share/RecordingUrlOpener.h"
#include "platform/share/SdlUrlOpener.h"
#include "scenes/Scenes.h"

namespace vorna {

namespace {

// Touch fingers get pointer ids above the mouse's 0.
int FingerPointerId(SDL_FingerID finger) {
  return 1 + static_cast<int>(finger & 0xffff);
}

class SdlSession {
 public:
  bool ok = false;
  explicit SdlSession(bool headless) {
    if (headless) {
      // Headless runs must never reach for a display or a sound card.
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Log::Error("SDL could not start: {0}", SDL_GetError());
      return;
    }
    IMG_Init(IMG_INIT_PNG);
    ok = true;
  }
  ~SdlSession() {
    IMG_Quit();
    SDL_Quit();
  }
};

// Frames whose drawing did not change are not presented, so what the window shows must be drawn
// again when the system lost it or the window changed.
void NoteRedrawEvent(Engine& engine, const SDL_Event& e) {
  if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) engine.RequestRedraw();
  if (e.type != SDL_WINDOWEVENT) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      engine.RequestRedraw();
      break;
    default:
      break;
  }
}

// Feeds one SDL event to the engine; false when the player asked to quit. A game driven by the bot
// or a script has nobody to come back to it, so going to the background does not pause it.
bool HandleEvent(Engine& engine, const SDL_Event& e, bool automated) {
  NoteRedrawEvent(engine, e);
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      OnWindowEvent(engine, e, !automated);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        engine.PushPointer(
            {PointerPhase::Down, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        engine.PushPointer(
            {PointerPhase::Up, 0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && engine.PointerHeld(0))
        engine.PushPointer(
            {PointerPhase::Move, 0, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                           : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                    : PointerPhase::Move;
      Vec2 p{e.tfinger.x * engine.screenWidth(), e.tfinger.y * engine.screenHeight()};
      engine.PushPointer({phase, FingerPointerId(e.tfinger.fingerId), p});
      break;
    }
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      for (auto* o : std::vector<Overlay*>(engine.overlays()))
        o->OnWheel({static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(e.wheel.y));
      break;
    }
    case SDL_TEXTINPUT:
      for (auto* o : std::vector<Overlay*>(engine.overlays())) o->OnTextInput(e.text.text);
      break;
    case SDL_TEXTEDITING:
      for (auto* o : std::vector<Overlay*>(engine.overlays())) o->OnTextEditing(e.edit.text, e.edit.start);
      break;
    case SDL_KEYDOWN:
      for (auto* o : std::vector<Overlay*>(engine.overlays())) o->OnKey(e.key.keysym.sym);
      break;
    default:
      break;
  }
  return true;
}

// The folder for preferences: --data-dir, else the user's data folder (XDG_DATA_HOME).
std::string DataDir(const Options& options) {
  if (options.dataDir) return *options.dataDir;
  char* pref = SDL_GetPrefPath("Vornaline", "Vornaline");
  std::string dir = pref ? pref : ".";
  SDL_free(pref);
  return dir;
}

// A headless run that saves no picture draws only once something asks for pixels; the game
// itself runs the same either way.
std::unique_ptr<Renderer> CreateRenderer(const Options& options, const ScriptDriver* script,
                                         std::string* error) {
  if (!options.headless) {
    const WindowSize size = options.sizeGiven ? WindowSize{options.width, options.height}
                                              : DefaultWindowSize({options.width, options.height});
    return SdlRenderer::CreateWindowed("Vornaline", size.w, size.h, error);
  }
  if (options.screenshot || (script && script->WantsPixels()))
    return SdlRenderer::CreateOffscreen(options.width, options.height, error);
  return std::make_unique<OnDemandRenderer>(options.width, options.height);
}

// Without vsync to hold it back, a loop whose frames draw nothing would spin: it waits for the
// next frame's time instead, waking early for input.
bool WaitForFrameTime(Engine& engine, Uint64 frameStart, double tickRate, bool automated) {
  const double elapsed = (SDL_GetPerformanceCounter() - frameStart) / tickRate;
  const int ms = static_cast<int>((1.0 / 60.0 - elapsed) * 1000.0);
  SDL_Event e;
  if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) return HandleEvent(engine, e, automated);
  return true;
}

}  // namespace

int Run(const Options& options) {
  if (options.logLevel) Log::SetLevel(*options.logLevel);
  // A bad script stops the run before anything opens.
  std::optional<ScriptDriver> script;
  if (options.script) {
    auto loaded = ScriptDriver::Load(*options.script);
    if (auto* e = std::get_if<std::string>(&loaded)) {
      std::fprintf(stderr, "%s\n", e->c_str());
      return 2;
    }
    script.emplace(std::move(std::get<ScriptDriver>(loaded)));
  }
  SdlSession sdl(options.headless);
  if (!sdl.ok) return 1;

  // Everything installed below is taken out again on every way out of this function.
  ServicesScope installed;
  installed.UsePlayerData(std::make_shared<FilePreferenceStore>(DataDir(options)));
  // Sound: the mixer on the desktop (silent if there is no sound card), nothing audible headless.
  std::unique_ptr<AudioDevice> audio;
  if (!options.headless && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio = SdlMixerAudioDevice::Open();
  if (!audio) audio = std::make_unique<NullAudioDevice>();
  installed.Install(std::move(audio));
  if (options.seed) SGameManager::SetNextSeed(*options.seed);
  // Web pages open in the desktop's browser; a headless run only notes them.
  std::unique_ptr<UrlOpener> urls;
  if (options.headless)
    urls = std::make_unique<RecordingUrlOpener>();
  else
    urls = std::make_unique<SdlUrlOpener>();
  installed.Install(std::move(urls));
  // Sharing writes the picture and its text into the pictures folder on the desktop.
  std::unique_ptr<ShareSheet> shares;
  if (options.headless)
    shares = std::make_unique<RecordingShareSheet>();
  else
    shares = std::make_unique<DesktopShareSheet>(PicturesFolder::Locate(DataDir(options)));
  installed.Install(std::move(shares));

  std::string error;
  std::unique_ptr<Renderer> renderer = CreateRenderer(options, script ? &*script : nullptr, &error);
  if (!renderer) {
    Log::Error("cannot open {0}: {1}", options.headless ? "the offscreen surface" : "a window", error);
    return 1;
  }
  // A window is always drawn by SDL; headless runs may have no SDL renderer at all.
  auto* window = options.headless ? nullptr : static_cast<SdlRenderer*>(renderer.get());
  if (window) SetUpWindow(*window);
  Renderer& screen = installed.Own(std::move(renderer));

  int exitCode = 0;
  {
    Engine& engine = installed.StartEngine(screen);
    if (options.headless) engine.SetFixedStep(1.0f / 60.0f);
    RegisterScenes(engine);
    OnlineSettings online;
    if (options.leaderboardUrl) online.leaderboardUrl = *options.leaderboardUrl;
    online.dataDir = DataDir(options);
    if (options.houseAds) online.ads = std::make_unique<HouseAdsSdk>(engine);
    // Installed after the engine: its persistent objects and frame hook go before the engine.
    OnlineServices& services = installed.StartOnline(engine, std::move(online));
    engine.LoadSceneNow(FirstScene());

    bool captureThisFrame = false;
    ImageRGB lastFrame;
    bool haveFrame = false;
    Registration capture = engine.AddBeforePresentHook([&] {
      if (!captureThisFrame) return;
      haveFrame = engine.ReadFrame({0, 0, engine.screenWidth(), engine.screenHeight()}, lastFrame);
    });

    // Headless runs need an end; without --frames or --autoplay they show one second of the game.
    const long long frameLimit =
        options.frames ? *options.frames : (options.headless && !options.autoplay && !script ? 60 : -1);
    std::optional<Bot> bot;
    if (options.autoplay) bot.emplace(*options.autoplay);
    long long frames = 0;
    const bool automated = bot.has_value() || script.has_value();
    bool running = true;
    Uint64 lastTick = SDL_GetPerformanceCounter();
    const double tickRate = static_cast<double>(SDL_GetPerformanceFrequency());
    FrameStats stats;
    while (running) {
      SDL_Event e;
      if (!options.headless && !script && !engine.WantsFrames()) {
        // Nothing moves: sleep until the player does something or a transfer ends. The timeout
        // only bounds the wait in case something was scheduled that the engine cannot see coming.
        WaitForWork(engine, &services.http(), window->window(), 1000);
      } else if (!options.headless && frames > 0 && !engine.lastFrameDrawn()) {
        running = WaitForFrameTime(engine, lastTick, tickRate, automated);
      }
      while (running && SDL_PollEvent(&e)) running = HandleEvent(engine, e, automated);
      if (!running) break;

      Uint64 now = SDL_GetPerformanceCounter();
      float delta = static_cast<float>((now - lastTick) / tickRate);
      lastTick = now;
      if (bot && !bot->Tick(engine)) break;
      if (script) {
        auto status = script->Tick(engine);
        if (status == ScriptDriver::Status::Done) break;
        if (status == ScriptDriver::Status::Failed) {  // the driver printed the line
          exitCode = 2;
          break;
        }
      }
      captureThisFrame = options.screenshot && (frameLimit < 0 || frames + 1 == frameLimit);
      const double cpu0 = FrameStats::ThreadCpuMs();
      engine.Frame(delta);
      stats.AddFrame(engine.lastFrameDrawn(), FrameStats::ThreadCpuMs() - cpu0);
      ++frames;
      if (frameLimit >= 0 && frames >= frameLimit) break;
    }
    if (options.screenshot && !haveFrame) {
      // The window was closed before the capture frame: draw one more for the picture.
      captureThisFrame = true;
      engine.Frame(0);
    }
    if (options.screenshot) {
      std::string err;
      if (!haveFrame || !SavePng(lastFrame, *options.screenshot, &err)) {
        Log::Error("screenshot could not be written to {0}: {1}", *options.screenshot,
                   haveFrame ? err : "no frame was captured");
        exitCode = 1;
      } else {
        Log::Info("screenshot saved to {0}", *options.screenshot);
      }
    }
    if (options.stats) {
      std::printf("%s\n", stats.Line().c_str());
      std::fflush(stdout);
    }
  }
  return exitCode;
}

}  // namespace vorna
