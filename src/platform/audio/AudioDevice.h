#pragma once

#include <cstdint>

#include "platform/audio/AudioClip.h"

namespace vorna {

// Names one start of one clip on a device. 0 names nothing; ids are never reused, so a stale id
// held by a source cannot stop or change a later sound that happens to reuse the same channel.
using AudioVoiceId = std::uint64_t;

enum class AudioChannel {
  // Sound effects: any number at once, each on its own mixer channel.
  Effect,
  // The one music stream: starting music replaces whatever music was playing.
  Music,
};

struct AudioPlayRequest {
  float volume = 1.0f;  // 0..1, clamped
  float pitch = 1.0f;   // playback speed of an effect (AudioClip::ClampPitch); music ignores it
  bool loop = false;
};

// What the game needs from a sound card. One thread uses it: the one running the frame loop.
class AudioDevice {
 public:
  virtual ~AudioDevice();

  // True when a real mixer is running (whatever SDL's driver then does with the output); false
  // for the null device.
  virtual bool IsMixing() const = 0;

  // Starts the clip from its beginning. Returns 0 when nothing could be started (no clip).
  virtual AudioVoiceId Play(const AudioClipPtr& clip, const AudioPlayRequest& request,
                            AudioChannel channel) = 0;
  // Stops that voice if it is still the one playing; a finished or replaced voice is left alone.
  virtual void Stop(AudioVoiceId voice) = 0;
  virtual bool IsPlaying(AudioVoiceId voice) const = 0;
  virtual void SetVolume(AudioVoiceId voice, float volume) = 0;

  virtual void StopMusic() = 0;
  virtual bool IsMusicPlaying() const = 0;
  // The clip on the music stream while it plays, else null.
  virtual AudioClipPtr CurrentMusic() const = 0;

  // The clip will be played soon: a device that makes deferred samples somewhere else starts on
  // them now, so the first play finds them made. Nothing for the others.
  virtual void Prepare(const AudioClipPtr& clip) { (void)clip; }

  // Called once a frame by the loop with the frame's time step. Devices without a clock of their
  // own (the null device) use it as one; the others use it for housekeeping.
  virtual void Update(double deltaSeconds) = 0;
};

}  // namespace vorna
