#include "app/Game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/Platform.h"
#include "app/Window.h"
#include "flow/SGameManager.h"
#include "online/OnlineServices.h"
#include "platform/ads/AdsSdk.h"
#include "platform/audio/AudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextInput.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/PlatformServices.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "scenes/Scenes.h"

namespace vorna {

Game::Game(Platform& platform, Options options) : platform_(platform), options_(std::move(options)) {}

Game::~Game() {
  // The capture hook belongs to the engine, which the scope takes down.
  capture_.Reset();
  installed_.reset();
}

bool Game::LoadScript() {
  if (!options_.script) return true;
  auto loaded = ScriptDriver::Load(*options_.script);
  if (auto* e = std::get_if<std::string>(&loaded)) {
    std::fprintf(stderr, "%s\n", e->c_str());
    exitCode_ = 2;
    return false;
  }
  script_.emplace(std::move(std::get<ScriptDriver>(loaded)));
  return true;
}

void Game::InstallServices() {
  installed_->UsePlayerData(platform_.OpenPreferences());
  installed_->Install(platform_.OpenAudio());
  if (options_.seed) SGameManager::SetNextSeed(*options_.seed);
  installed_->Install(platform_.MakeUrlOpener());
  installed_->Install(platform_.MakeShareSheet());
}

bool Game::OpenScreen() {
  std::string error;
  const bool wantsPixels = options_.screenshot || (script_ && script_->WantsPixels());
  std::unique_ptr<Renderer> screen = platform_.OpenScreen(wantsPixels, &error);
  if (!screen) {
    Log::Error("cannot open {0}: {1}", options_.headless ? "the offscreen surface" : "a window", error);
    exitCode_ = 1;
    return false;
  }
  platform_.ScreenReady(*screen);
  screen_ = &installed_->Own(std::move(screen));
  return true;
}

void Game::StartEngine() {
  // The keyboard goes after the engine: fields still lower it while the engine goes.
  TextInput& keyboard = installed_->Own(platform_.MakeTextInput());
  Engine& engine = installed_->StartEngine(*screen_);
  engine_ = &engine;
  engine.SetTextInput(&keyboard);
  if (options_.headless || options_.fixedStep) engine.SetFixedStep(1.0f / 60.0f);
  RegisterScenes(engine);
  OnlineSettings online;
  if (options_.leaderboardUrl) online.leaderboardUrl = *options_.leaderboardUrl;
  online.dataDir = platform_.DataDir();
  online.ads = platform_.MakeAds(engine);
  // Installed after the engine: its persistent objects and frame hook go before the engine.
  online_ = &installed_->StartOnline(engine, std::move(online));
  // The fixed clock of a headless run would race the network; a window keeps to the wall clock.
  if (options_.headless) online_->http().SetLockstep(true);
  platform_.OnlineReady(*online_);
  engine.LoadSceneNow(FirstScene());
  capture_ = engine.AddBeforePresentHook([this] {
    if (!captureThisFrame_) return;
    haveFrame_ = engine_->ReadFrame({0, 0, engine_->screenWidth(), engine_->screenHeight()}, lastFrame_);
  });
}

bool Game::Start() {
  started_ = true;
  if (options_.logLevel) Log::SetLevel(*options_.logLevel);
  // A bad script stops the run before anything opens.
  if (!LoadScript()) return false;
  if (!platform_.Open()) {
    exitCode_ = 1;
    return false;
  }
  installed_ = std::make_unique<ServicesScope>();
  InstallServices();
  if (!OpenScreen()) return false;
  StartEngine();
  // Headless runs need an end; without --frames or --autoplay they show one second of the game.
  frameLimit_ =
      options_.frames ? *options_.frames : (options_.headless && !options_.autoplay && !script_ ? 60 : -1);
  if (options_.autoplay) bot_.emplace(*options_.autoplay);
  // A game driven by the bot or a script has nobody to come back to it, so going to the
  // background does not pause it.
  if (!bot_ && !script_)
    platform_.onLeaveForeground = [this](const char* why) { PauseForBackground(*engine_, why); };
  lastTick_ = platform_.Now();
  return true;
}

bool Game::Step() {
  if (!engine_ || stopped_) return false;
  if (!platform_.PumpEvents(*engine_)) return false;
  const double now = platform_.Now();
  const auto delta = static_cast<float>(now - lastTick_);
  lastTick_ = now;
  if (bot_ && !bot_->Tick(*engine_)) return false;
  if (script_) {
    const auto status = script_->Tick(*engine_);
    if (status == ScriptDriver::Status::Done) return false;
    if (status == ScriptDriver::Status::Failed) {  // the driver printed the line
      exitCode_ = 2;
      return false;
    }
  }
  // A run with a known last frame captures that one; any other is captured once it has ended.
  captureThisFrame_ = options_.screenshot && frameLimit_ >= 0 && frames_ + 1 == frameLimit_;
  PlatformServices& services = PlatformServices::Current();
  if (options_.headless && online_) online_->http().FinishPending();
  const double cpu0 = services.ThreadCpuMs();
  engine_->Frame(delta);
  stats_.AddFrame(engine_->lastFrameDrawn(), services.ThreadCpuMs() - cpu0);
  ++frames_;
  return !(frameLimit_ >= 0 && frames_ >= frameLimit_);
}

void Game::Capture() {
  if (!haveFrame_ && engine_ && screen_->KeepsFrame()) {
    // The surface still holds the last frame drawn.
    haveFrame_ = engine_->ReadFrame({0, 0, engine_->screenWidth(), engine_->screenHeight()}, lastFrame_);
  } else if (!haveFrame_ && engine_) {
    // A window's last frame is gone once presented: draw one more for the picture.
    captureThisFrame_ = true;
    engine_->Frame(0);
  }
  std::string err;
  if (!haveFrame_ || !SavePng(lastFrame_, *options_.screenshot, &err)) {
    Log::Error("screenshot could not be written to {0}: {1}", *options_.screenshot,
               haveFrame_ ? err : "no frame was captured");
    exitCode_ = 1;
  } else {
    Log::Info("screenshot saved to {0}", *options_.screenshot);
  }
}

int Game::Stop() {
  if (stopped_) return exitCode_;
  stopped_ = true;
  if (engine_) {
    if (options_.screenshot) Capture();
    if (options_.stats) {
      std::printf("%s\n", stats_.Line().c_str());
      std::fflush(stdout);
    }
  }
  capture_.Reset();
  installed_.reset();
  engine_ = nullptr;
  online_ = nullptr;
  return exitCode_;
}

int Game::IdleMs() const {
  if (!engine_ || options_.headless || engine_->WantsFrames()) return 0;
  if (!script_) return 1000;
  return static_cast<int>(std::min(1000.0, std::ceil(script_->SecondsIdle(*engine_) * 1000.0)));
}

bool Game::ShouldPaceNextFrame() const {
  return engine_ && !options_.headless && frames_ > 0;
}

}  // namespace vorna
