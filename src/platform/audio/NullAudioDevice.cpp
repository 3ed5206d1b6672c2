/*
 * Keeps two lists of voices: those still sounding, and a history of those started. Play adds to
 * both; Stop, StopMusic and Update remove from the first, and the queries read it. Time passes
 * only in Update, so without it a voice goes on until it is stopped or replaced.
 */
#include "platform/audio/NullAudioDevice.h"

#include <algorithm>
#include <cmath>

namespace vorna {

namespace {

// std::clamp would hand a NaN back, so NaN is turned into silence first.
float ClampVolume(float v) {
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

AudioVoiceId NullAudioDevice::Play(const AudioClipPtr& clip, const AudioPlayRequest& request,
                                   AudioChannel channel) {
  // Checked before StopMusic, so a null clip leaves the music on. It also lets Update and
  // PlayingCount use v.clip unchecked.
  if (!clip) return 0;
  if (channel == AudioChannel::Music) StopMusic();
  Voice v;
  v.id = nextId_++;
  v.clip = clip;
  v.request = request;
  v.request.volume = ClampVolume(request.volume);
  if (channel == AudioChannel::Music) v.request.pitch = 1.0f;
  v.channel = channel;
  // Trimming waits for 8192 entries and then drops the oldest 4096, so the cost of shifting the
  // rest is paid once in thousands of starts.
  if (history_.size() >= 2 * kHistoryKept)
    history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kHistoryKept));
  history_.push_back(v);
  playing_.push_back(v);
  return v.id;
}

void NullAudioDevice::Stop(AudioVoiceId voice) {
  std::erase_if(playing_, [voice](const Voice& v) { return v.id == voice; });
}

bool NullAudioDevice::IsPlaying(AudioVoiceId voice) const {
  return Find(voice) != nullptr;
}

void NullAudioDevice::SetVolume(AudioVoiceId voice, float volume) {
  for (Voice& v : playing_) {
    if (v.id == voice) v.request.volume = ClampVolume(volume);
  }
}

void NullAudioDevice::StopMusic() {
  std::erase_if(playing_, [](const Voice& v) { return v.channel == AudioChannel::Music; });
}

bool NullAudioDevice::IsMusicPlaying() const {
  return CurrentMusic() != nullptr;
}

AudioClipPtr NullAudioDevice::CurrentMusic() const {
  for (const Voice& v : playing_) {
    if (v.channel == AudioChannel::Music) return v.clip;
  }
  return nullptr;
}

void NullAudioDevice::Update(double deltaSeconds) {
  // Written this way round so that a NaN step is turned away along with zero and negative ones.
  if (!(deltaSeconds > 0.0)) return;
  for (Voice& v : playing_) v.elapsed += deltaSeconds;
  std::erase_if(playing_, [](const Voice& v) {
    return !v.request.loop && v.elapsed >= v.clip->LengthAtPitch(v.request.pitch);
  });
}

int NullAudioDevice::PlayingCount(std::string_view clipName) const {
  return static_cast<int>(std::count_if(playing_.begin(), playing_.end(),
                                        [clipName](const Voice& v) { return v.clip->name() == clipName; }));
}

const NullAudioDevice::Voice* NullAudioDevice::Find(AudioVoiceId voice) const {
  auto it = std::find_if(playing_.begin(), playing_.end(), [voice](const Voice& v) { return v.id == voice; });
  return it == playing_.end() ? nullptr : &*it;
}

}  // namespace vorna
