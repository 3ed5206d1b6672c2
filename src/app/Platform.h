#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/Options.h"

class OnlineServices;

namespace vorna {

class AdsSdk;
class AudioDevice;
class Engine;
class PreferenceStore;
class Renderer;
class ShareSheet;
class TextInput;
class UrlOpener;

// What one run of the game needs from the platform it runs on. The game (Game) asks for each
// service once, in Start, and then calls PumpEvents and Now once a frame; the platform's own loop
// decides when a frame runs (a desktop loop that sleeps while nothing moves, a browser's frame
// callback). A platform is made with the run's options and chooses its backends from them.
class Platform {
 public:
  virtual ~Platform() = default;

  // Brings the platform up (video, events). False with the reason logged: the run ends with 1.
  virtual bool Open() = 0;
  // Where the player's files live: preferences, the device identifier, the last screenshot.
  virtual std::filesystem::path DataDir() = 0;
  virtual std::shared_ptr<PreferenceStore> OpenPreferences() = 0;
  // The sound device; a silent one where there is none.
  virtual std::unique_ptr<AudioDevice> OpenAudio() = 0;
  virtual std::unique_ptr<UrlOpener> MakeUrlOpener() = 0;
  virtual std::unique_ptr<ShareSheet> MakeShareSheet() = 0;
  // The screen the game draws on; `wantsPixels` when something of the run reads them back (a
  // screenshot, a scripted capture). Null with the reason in `error`.
  virtual std::unique_ptr<Renderer> OpenScreen(bool wantsPixels, std::string* error) = 0;
  // The screen is open (a desktop window takes its icon and limits here).
  virtual void ScreenReady(Renderer& screen) { (void)screen; }
  virtual std::unique_ptr<TextInput> MakeTextInput() = 0;
  // The interstitial ad service of the run, or null for a platform without ads.
  virtual std::unique_ptr<AdsSdk> MakeAds(Engine& engine) = 0;
  // The online side is up (a loop that sleeps on the network wants its transport).
  virtual void OnlineReady(OnlineServices& online) { (void)online; }

  // Feeds what the player did since the last call to the engine; false once they asked to quit.
  virtual bool PumpEvents(Engine& engine) = 0;
  // Called with the reason when the app is sent to the background; unset for automated runs.
  std::function<void(const char* why)> onLeaveForeground;
  // A monotonic clock, in seconds.
  virtual double Now() = 0;
};

}  // namespace vorna
