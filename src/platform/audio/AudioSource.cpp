/*
 * Turns a component's clip and settings into device calls, remembering the returned voice id, with
 * 0 for none.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorna {

AudioSource::AudioSource(AudioDevice* device, AudioChannel channel) : device_(device), channel_(channel) {}

// voice_ keeps its default 0, so stopping or destroying the copy cannot silence the original.
AudioSource::AudioSource(const AudioSource& other)
    : ComponentOf<AudioSource>(other),
      device_(other.device_),
      channel_(other.channel_),
      clip_(other.clip_),
      volume_(other.volume_),
      pitch_(other.pitch_),
      loop_(other.loop_) {}

AudioSource::~AudioSource() {
  Stop();
}

void AudioSource::SetClip(AudioClipPtr clip) {
  if (clip != clip_) Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
  // A NaN becomes silence, because clamp would let it through.
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  if (device_ && voice_ != 0) device_->SetVolume(voice_, volume_);
}

void AudioSource::Play() {
  // Runs before the checks, so a Play that starts nothing still leaves voice_ at 0.
  Stop();
  if (!device_ || !clip_) return;
  voice_ = device_->Play(clip_, AudioPlayRequest{volume_, pitch_, loop_}, channel_);
}

void AudioSource::Stop() {
  if (device_ && voice_ != 0) device_->Stop(voice_);
  voice_ = 0;
}

bool AudioSource::IsPlaying() const {
  return device_ && voice_ != 0 && device_->IsPlaying(voice_);
}

}  // namespace vorna
