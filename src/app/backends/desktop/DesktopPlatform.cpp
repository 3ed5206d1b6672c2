#include "app/backends/desktop/DesktopPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/Game.h"
#include "app/backends/desktop/DesktopWindow.h"
#include "online/OnlineServices.h"
#include "platform/ads/HouseAdsSdk.h"
#include "platform/audio/LateOpeningAudioDevice.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/backends/desktop/DesktopShareSheet.h"
#include "platform/backends/desktop/FilePreferenceStore.h"
#include "platform/backends/desktop/HttpClient.h"
#include "platform/backends/desktop/IdleWait.h"
#include "platform/backends/desktop/PicturesFolder.h"
#include "platform/backends/sdl/OnDemandRenderer.h"
#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlMixerAudioDevice.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/backends/sdl/SdlTextInput.h"
#include "platform/backends/sdl/SdlUrlOpener.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/share/RecordingShareSheet.h"
#include "platform/share/RecordingUrlOpener.h"

namespace vorna {

DesktopPlatform::DesktopPlatform(Options options) : options_(std::move(options)) {}

DesktopPlatform::~DesktopPlatform() {
  input_.reset();
  if (sdlStarted_) SDL_Quit();
}

bool DesktopPlatform::Open() {
  if (options_.headless) {
    // Headless runs must never reach for a display or a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error("SDL could not start: {0}", SDL_GetError());
    return false;
  }
  sdlStarted_ = true;
  tickRate_ = static_cast<double>(SDL_GetPerformanceFrequency());
  return true;
}

// The folder for preferences: --data-dir, else the user's data folder (XDG_DATA_HOME). SDL makes
// the folder when it names it, so it is asked once a run.
std::filesystem::path DesktopPlatform::DataDir() {
  if (!dataDir_.empty()) return dataDir_;
  if (options_.dataDir) return dataDir_ = *options_.dataDir;
  char* pref = SDL_GetPrefPath("Vornaline", "Vornaline");
  dataDir_ = pref ? pref : ".";
  SDL_free(pref);
  return dataDir_;
}

std::shared_ptr<PreferenceStore> DesktopPlatform::OpenPreferences() {
  return std::make_shared<FilePreferenceStore>(DataDir());
}

std::unique_ptr<AudioDevice> DesktopPlatform::OpenAudio() {
  // Nothing audible headless. In a window the mixer (silent if there is no sound card) is opened
  // once the first frame is on screen: opening it costs more than that frame.
  if (options_.headless) return std::make_unique<NullAudioDevice>();
  return std::make_unique<LateOpeningAudioDevice>([]() -> std::unique_ptr<AudioDevice> {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::make_unique<NullAudioDevice>();
    return SdlMixerAudioDevice::Open();
  });
}

std::unique_ptr<UrlOpener> DesktopPlatform::MakeUrlOpener() {
  // Web pages open in the desktop's browser; a headless run only notes them.
  if (options_.headless) return std::make_unique<RecordingUrlOpener>();
  return std::make_unique<SdlUrlOpener>();
}

std::unique_ptr<ShareSheet> DesktopPlatform::MakeShareSheet() {
  // Sharing writes the picture and its text into the pictures folder on the desktop.
  if (options_.headless) return std::make_unique<RecordingShareSheet>();
  return std::make_unique<DesktopShareSheet>(PicturesFolder::Locate(DataDir()));
}

// A headless run that saves no picture draws only once something asks for pixels; the game
// itself runs the same either way.
std::unique_ptr<Renderer> DesktopPlatform::OpenScreen(bool wantsPixels, std::string* error) {
  if (!options_.headless) {
    const WindowSize size = options_.sizeGiven ? WindowSize{options_.width, options_.height}
                                               : DefaultWindowSize({options_.width, options_.height});
    std::unique_ptr<SdlRenderer> window = SdlRenderer::CreateWindowed("Vornaline", size.w, size.h, error);
    window_ = window.get();
    return window;
  }
  if (wantsPixels) return SdlRenderer::CreateOffscreen(options_.width, options_.height, error);
  return std::make_unique<OnDemandRenderer>(options_.width, options_.height);
}

void DesktopPlatform::ScreenReady(Renderer&) {
  if (window_) SetUpWindow(*window_);
}

std::unique_ptr<TextInput> DesktopPlatform::MakeTextInput() {
  return std::make_unique<SdlTextInput>();
}

std::unique_ptr<AdsSdk> DesktopPlatform::MakeAds(Engine& engine) {
  if (options_.houseAds) return std::make_unique<HouseAdsSdk>(engine);
  return nullptr;
}

void DesktopPlatform::OnlineReady(OnlineServices& online) {
  // The loop sleeps on the sockets of libcurl's transfers; another transport is only polled.
  http_ = dynamic_cast<HttpClient*>(&online.http());
}

SdlInput& DesktopPlatform::Input(Engine& engine) {
  if (!input_) {
    input_ = std::make_unique<SdlInput>(engine);
    if (onLeaveForeground) input_->onLeaveForeground = onLeaveForeground;
  }
  return *input_;
}

bool DesktopPlatform::PumpEvents(Engine& engine) {
  return Input(engine).HandleQueued();
}

double DesktopPlatform::Now() {
  lastNow_ = static_cast<double>(SDL_GetPerformanceCounter()) / tickRate_;
  return lastNow_;
}

void DesktopPlatform::WaitForWork(Engine& engine, int maxMs) {
  vorna::WaitForWork(engine, http_, window_ ? window_->window() : nullptr, maxMs);
}

bool DesktopPlatform::WaitForFrameTime(Engine& engine) {
  // A frame is due one refresh after the last one started. A renderer with vsync has already
  // waited for the refresh in its present; the timer then only holds back a driver that does not
  // really wait, and lets most of the period go so as never to miss the next refresh.
  const double hz = window_ ? window_->RefreshHz() : 60.0;
  const double period = 1.0 / std::clamp(hz, 24.0, 500.0);
  const double due = lastNow_ + (window_ && window_->vsync() ? 0.5 * period : period);
  SdlInput& input = Input(engine);
  for (;;) {
    // Events are fed to the engine as they come; the frame they change is the next one.
    const double left = due - static_cast<double>(SDL_GetPerformanceCounter()) / tickRate_;
    const int ms = static_cast<int>(std::ceil(left * 1000.0));
    if (ms <= 0) return true;
    if (!input.WaitAndHandle(ms)) return false;
  }
}

int RunOnDesktop(const Options& options) {
  DesktopPlatform platform(options);
  Game game(platform, options);
  if (game.Start()) {
    for (;;) {
      if (const int idleMs = game.IdleMs(); idleMs > 0) {
        // Nothing moves: sleep until the player does something, a transfer ends or the script's
        // wait is over.
        platform.WaitForWork(*game.engine(), idleMs);
      } else if (game.ShouldPaceNextFrame() && !platform.WaitForFrameTime(*game.engine())) {
        // At most one frame a refresh, whether the last one drew or not.
        break;
      }
      if (!game.Step()) break;
    }
  }
  return game.Stop();
}

}  // namespace vorna
