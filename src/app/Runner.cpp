#include "app/Runner.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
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
#include "platform/backends/SdlInput.h"
#include "platform/backends/SdlRenderer.h"
#include "platform/backends/SdlTextInput.h"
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
    ok = true;
  }
  ~SdlSession() { SDL_Quit(); }
};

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
bool WaitForFrameTime(SdlInput& input, Uint64 frameStart, double tickRate) {
  const double elapsed = (SDL_GetPerformanceCounter() - frameStart) / tickRate;
  const int ms = static_cast<int>((1.0 / 60.0 - elapsed) * 1000.0);
  return input.WaitAndHandle(ms);
}

// How long a window's loop may sleep before its next frame (0: it may not): nothing moves and no
// script line needs a frame before then. Without a script the bound only guards against something
// scheduled that the engine cannot see coming.
int IdleMs(const Options& options, const Engine& engine, const ScriptDriver* script) {
  if (options.headless || engine.WantsFrames()) return 0;
  if (!script) return 1000;
  return static_cast<int>(std::min(1000.0, std::ceil(script->SecondsIdle(engine) * 1000.0)));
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
    // The keyboard goes after the engine: fields still lower it while the engine goes.
    SdlTextInput& keyboard = installed.Own(std::make_unique<SdlTextInput>());
    Engine& engine = installed.StartEngine(screen);
    engine.SetTextInput(&keyboard);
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
    // A game driven by the bot or a script has nobody to come back to it, so going to the
    // background does not pause it.
    const bool automated = bot.has_value() || script.has_value();
    SdlInput input(engine);
    if (!automated) input.onLeaveForeground = [&engine](const char* why) { PauseForBackground(engine, why); };
    bool running = true;
    Uint64 lastTick = SDL_GetPerformanceCounter();
    const double tickRate = static_cast<double>(SDL_GetPerformanceFrequency());
    FrameStats stats;
    while (running) {
      if (const int idleMs = IdleMs(options, engine, script ? &*script : nullptr); idleMs > 0) {
        // Nothing moves: sleep until the player does something, a transfer ends or the script's
        // wait is over.
        WaitForWork(engine, &services.http(), window->window(), idleMs);
      } else if (!options.headless && frames > 0 && !engine.lastFrameDrawn()) {
        running = WaitForFrameTime(input, lastTick, tickRate);
      }
      if (running) running = input.HandleQueued();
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
