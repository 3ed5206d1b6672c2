#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/engine/Component.h"

namespace vorna {

// A component that plays one clip at a time with its own volume, pitch and looping, on a device's
// effect channels or on its music stream. The device must outlive the source. Removing the source
// (or the object that carries it) stops what it plays, so a sound on a removed object is cut off.
class AudioSource : public ComponentOf<AudioSource> {
 public:
  explicit AudioSource(AudioDevice* device = nullptr, AudioChannel channel = AudioChannel::Effect);
  // A copy (an instantiated template) takes the settings, not the sound playing.
  AudioSource(const AudioSource& other);
  AudioSource& operator=(const AudioSource&) = delete;
  ~AudioSource() override;

  void OnDestroy() override { Stop(); }

  AudioDevice* device() const { return device_; }
  AudioChannel channel() const { return channel_; }

  const AudioClipPtr& clip() const { return clip_; }
  // A different clip stops the one playing: a source only ever sounds its own clip.
  void SetClip(AudioClipPtr clip);

  float volume() const { return volume_; }
  // Clamped to 0..1; applies at once to the sound playing.
  void SetVolume(float volume);

  float pitch() const { return pitch_; }
  // Takes effect at the next Play.
  void SetPitch(float pitch) { pitch_ = pitch; }

  bool loop() const { return loop_; }
  // Takes effect at the next Play.
  void SetLoop(bool loop) { loop_ = loop; }

  // Plays the clip from its beginning, replacing what this source was playing. Without a clip or
  // a device nothing plays.
  void Play();
  void Stop();
  bool IsPlaying() const;
  // The device's name for the sound last started (0 before the first Play and after Stop).
  AudioVoiceId voice() const { return voice_; }

 private:
  AudioDevice* device_;
  AudioChannel channel_;
  AudioClipPtr clip_;
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  AudioVoiceId voice_ = 0;
};

}  // namespace vorna
