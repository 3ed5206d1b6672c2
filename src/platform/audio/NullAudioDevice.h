#pragma once

#include <string_view>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace vorna {

// A device that plays nothing audible but keeps the books a sound card would: which clips were
// started with what settings, which are still sounding, and what music is on. Its clock is the
// frame loop's time step (Update), so a headless run at a fixed step is reproducible. Music plays
// at normal speed whatever pitch is asked, as on the real mixer.
class NullAudioDevice : public AudioDevice {
 public:
  struct Voice {
    AudioVoiceId id = 0;
    AudioClipPtr clip;
    AudioPlayRequest request;
    AudioChannel channel = AudioChannel::Effect;
    // Seconds this voice has been sounding.
    double elapsed = 0.0;
  };

  bool IsMixing() const override { return false; }
  AudioVoiceId Play(const AudioClipPtr& clip, const AudioPlayRequest& request, AudioChannel channel) override;
  void Stop(AudioVoiceId voice) override;
  bool IsPlaying(AudioVoiceId voice) const override;
  void SetVolume(AudioVoiceId voice, float volume) override;
  void StopMusic() override;
  bool IsMusicPlaying() const override;
  AudioClipPtr CurrentMusic() const override;
  // A voice that does not loop ends once it has sounded for its clip's length at its pitch.
  void Update(double deltaSeconds) override;

  // Voices started, oldest first, with the settings they were started with: every one, up to the
  // newest kHistoryKept at least once more were started (a headless run of thousands of games would
  // otherwise keep every click it ever played).
  static constexpr std::size_t kHistoryKept = 4096;
  const std::vector<Voice>& History() const { return history_; }
  void ClearHistory() { history_.clear(); }
  // Voices still sounding, in the order they were started; volume changes are reflected here.
  const std::vector<Voice>& Playing() const { return playing_; }
  // How many voices of the clip of this name are sounding.
  int PlayingCount(std::string_view clipName) const;
  // The sounding voice with this id, or null.
  const Voice* Find(AudioVoiceId voice) const;

 private:
  std::vector<Voice> history_;
  std::vector<Voice> playing_;
  AudioVoiceId nextId_ = 1;
};

}  // namespace vorna
