#pragma once

#include <memory>

#include "app/Platform.h"

struct SDL_Window;

namespace vorna {

class HttpClient;
class SdlInput;
class SdlRenderer;

// The Linux desktop: SDL2 for the window (or an offscreen surface headless), input, sound and web
// addresses; the preferences file and the pictures folder; libcurl for the leaderboard. Its loop
// (RunOnDesktop) sleeps while nothing moves, waking for input, the network or the next frame.
class DesktopPlatform : public Platform {
 public:
  explicit DesktopPlatform(Options options);
  ~DesktopPlatform() override;

  bool Open() override;
  std::filesystem::path DataDir() override;
  std::shared_ptr<PreferenceStore> OpenPreferences() override;
  std::unique_ptr<AudioDevice> OpenAudio() override;
  std::unique_ptr<UrlOpener> MakeUrlOpener() override;
  std::unique_ptr<ShareSheet> MakeShareSheet() override;
  std::unique_ptr<Renderer> OpenScreen(bool wantsPixels, std::string* error) override;
  void ScreenReady(Renderer& screen) override;
  std::unique_ptr<TextInput> MakeTextInput() override;
  std::unique_ptr<AdsSdk> MakeAds(Engine& engine) override;
  void OnlineReady(OnlineServices& online) override;
  bool PumpEvents(Engine& engine) override;
  double Now() override;

  // Sleeps until the player does something, a transfer ends, something scheduled is due or
  // `maxMs` pass.
  void WaitForWork(Engine& engine, int maxMs);
  // Waits for the next frame's time (one refresh of the display after the last frame started),
  // feeding the engine every event that comes meanwhile. False when the player asked to quit.
  bool WaitForFrameTime(Engine& engine);

 private:
  SdlInput& Input(Engine& engine);

  Options options_;
  std::filesystem::path dataDir_;
  bool sdlStarted_ = false;
  SdlRenderer* window_ = nullptr;
  HttpClient* http_ = nullptr;
  std::unique_ptr<SdlInput> input_;
  double tickRate_ = 1;
  double lastNow_ = 0;
};

// Runs the game on the desktop until it ends; the program's exit code.
int RunOnDesktop(const Options& options);

}  // namespace vorna
