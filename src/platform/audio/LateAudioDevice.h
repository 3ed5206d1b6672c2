#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/NullAudioDevice.h"

namespace vorna {

// A sound card opened after the game has started. Opening one costs a browser tens of
// milliseconds (its audio context), and a page may not play before the player's first tap anyway:
// the page opens it once its first frame is on screen. Until then a silent device keeps the books;
// at the opening, the music that is on then starts on the real device, and the effects of those
// first moments are let go. The game holds ids of this device, which stay valid across the opening.
class LateAudioDevice : public AudioDevice {
 public:
  // Makes the real device; null (no sound card) leaves a silent one.
  using Opener = std::function<std::unique_ptr<AudioDevice>()>;
  explicit LateAudioDevice(Opener open);

  // Opens the real device, once; later calls do nothing.
  void Open();
  bool IsOpen() const { return device_ != nullptr; }

  bool IsMixing() const override;
  AudioVoiceId Play(const AudioClipPtr& clip, const AudioPlayRequest& request, AudioChannel channel) override;
  void Stop(AudioVoiceId voice) override;
  bool IsPlaying(AudioVoiceId voice) const override;
  void SetVolume(AudioVoiceId voice, float volume) override;
  void StopMusic() override;
  bool IsMusicPlaying() const override;
  AudioClipPtr CurrentMusic() const override;
  void Update(double deltaSeconds) override;

 private:
  AudioDevice& Current() { return device_ ? *device_ : static_cast<AudioDevice&>(before_); }
  const AudioDevice& Current() const { return device_ ? *device_ : static_cast<const AudioDevice&>(before_); }
  // The id on the current device of one of ours; 0 when it is gone.
  AudioVoiceId Inner(AudioVoiceId voice) const;

  Opener open_;
  NullAudioDevice before_;
  std::unique_ptr<AudioDevice> device_;
  AudioVoiceId next_ = 1;
  std::unordered_map<AudioVoiceId, AudioVoiceId> inner_;  // ours -> the current device's
};

}  // namespace vorna
