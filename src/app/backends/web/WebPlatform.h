#pragma once

#include <memory>

#include "app/Platform.h"

namespace vorna {

class LateOpeningAudioDevice;
class SdlInput;
class SdlRenderer;

// A phone's (or any) browser: SDL2 on a canvas that fills the viewport at the device's pixel ratio,
// touch, mouse and keys (Esc, and the browser's Back as the back key), SDL_mixer opened once the
// first frame is on screen and heard from the first tap, fetch, the page's storage and the Web Share API. The
// browser runs the loop: the page calls a frame from requestAnimationFrame, and a hidden tab pauses a running
// game and draws nothing.
class WebPlatform : public Platform {
 public:
  explicit WebPlatform(Options options);
  ~WebPlatform() override;

  bool Open() override;
  std::filesystem::path DataDir() override;
  std::shared_ptr<PreferenceStore> OpenPreferences() override;
  std::unique_ptr<AudioDevice> OpenAudio() override;
  std::unique_ptr<UrlOpener> MakeUrlOpener() override;
  std::unique_ptr<ShareSheet> MakeShareSheet() override;
  std::unique_ptr<Renderer> OpenScreen(bool wantsPixels, std::string* error) override;
  std::unique_ptr<TextInput> MakeTextInput() override;
  std::unique_ptr<AdsSdk> MakeAds(Engine& engine) override;
  bool PumpEvents(Engine& engine) override;
  double Now() override;

  // The tab is hidden: nothing is stepped or drawn until it shows again.
  bool hidden() const { return hidden_; }
  void SetHidden(bool hidden);
  // Opens the sound card, once: the page calls it when its first frame is on screen, so that
  // making the browser's audio context never holds that frame back.
  void OpenAudioLate();

 private:
  Options options_;
  bool sdlStarted_ = false;
  bool hidden_ = false;
  bool dataDirMade_ = false;
  std::unique_ptr<SdlInput> input_;
  LateOpeningAudioDevice* audio_ = nullptr;  // owned by the game's services
};

// Starts the game in the page and hands its frames to the browser; returns at once.
void RunInBrowser(const Options& options);
// The frame statistics line of the page's run so far (FrameStats::Line), for the page's checks.
std::string BrowserStatsLine();

}  // namespace vorna
