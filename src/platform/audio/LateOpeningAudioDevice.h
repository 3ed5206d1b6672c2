#pragma once

#include <functional>
#include <memory>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/NullAudioDevice.h"

namespace vorna {

// A sound card opened once the first frame is on screen and the screen is still: opening the mixer
// (its libraries, the driver, the mixing thread) takes longer than drawing a frame. Until then it keeps the
// books as the null device does, so lengths and "is it playing" hold; music started meanwhile is handed to
// the real device, from its beginning, when it opens, and effects started meanwhile are not heard.
// Should the real device not open, it stays the null device.
class LateOpeningAudioDevice : public AudioDevice {
 public:
  using Opener = std::function<std::unique_ptr<AudioDevice>()>;
  // `afterUpdates`: Updates (one a frame) to let pass first; the first frame's comes before it is
  // presented. After that it opens on the first Update while the engine wants no frames, or after
  // kPatienceUpdates more.
  static constexpr int kPatienceUpdates = 180;
  // For `afterUpdates`: never by itself, only when Open() is called (the browser opens it between
  // two frames, outside both, since making its audio context takes several frames' time).
  static constexpr int kOnlyWhenAsked = -1;
  explicit LateOpeningAudioDevice(Opener open, int afterUpdates = 1);

  // Opens the real device now, once (later calls, and Updates, do nothing more).
  void Open();

  bool IsMixing() const override { return real_ && real_->IsMixing(); }
  AudioVoiceId Play(const AudioClipPtr& clip, const AudioPlayRequest& request, AudioChannel channel) override;
  void Stop(AudioVoiceId voice) override;
  bool IsPlaying(AudioVoiceId voice) const override;
  void SetVolume(AudioVoiceId voice, float volume) override;
  void StopMusic() override;
  bool IsMusicPlaying() const override;
  AudioClipPtr CurrentMusic() const override;
  void Prepare(const AudioClipPtr& clip) override;
  void Update(double deltaSeconds) override;

  // The device opened, or null before that (and for good when it did not open).
  AudioDevice* opened() const { return real_.get(); }

 private:
  // Voices of the real device are told apart from the books' by this bit.
  static constexpr AudioVoiceId kRealBit = AudioVoiceId{1} << 62;
  AudioDevice* Real(AudioVoiceId voice, AudioVoiceId* realId) const;

  Opener open_;
  bool onlyWhenAsked_;
  int updatesLeft_;
  bool tried_ = false;
  NullAudioDevice books_;
  std::unique_ptr<AudioDevice> real_;
  std::vector<AudioClipPtr> toPrepare_;
  // The music voice handed out before opening, and what it became on the real device.
  AudioVoiceId earlyMusic_ = 0;
  AudioVoiceId earlyMusicOnReal_ = 0;
};

}  // namespace vorna
