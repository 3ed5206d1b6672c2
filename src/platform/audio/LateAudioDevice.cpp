/*
 * Forwards playback calls to whichever device is current: a silent one until Open, then the one
 * the opener made. The game gets ids from a counter of this class, and a table maps them to the
 * current device's ids, because the two devices number their voices independently and their
 * numbers could clash. Open rebuilds that table, and Update trims it after the device has moved
 * on.
 */
#include "platform/audio/LateAudioDevice.h"

#include <utility>

namespace vorna {

LateAudioDevice::LateAudioDevice(Opener open) : open_(std::move(open)) {}

void LateAudioDevice::Open() {
  if (device_) return;
  std::unique_ptr<AudioDevice> real = open_ ? open_() : nullptr;
  if (!real) real = std::make_unique<NullAudioDevice>();
  // Only music gets an entry here, so ids of effects started earlier resolve to 0 afterwards. With
  // music 1 -> 1 and effect 2 -> 2 in the table, and a real device answering 7, the table becomes
  // 1 -> 7.
  std::unordered_map<AudioVoiceId, AudioVoiceId> carried;
  for (const NullAudioDevice::Voice& v : before_.Playing()) {
    if (v.channel != AudioChannel::Music) continue;
    for (const auto& [ours, inner] : inner_) {
      if (inner != v.id) continue;
      if (AudioVoiceId id = real->Play(v.clip, v.request, AudioChannel::Music)) carried[ours] = id;
    }
  }
  inner_ = std::move(carried);
  device_ = std::move(real);
}

AudioVoiceId LateAudioDevice::Inner(AudioVoiceId voice) const {
  const auto it = inner_.find(voice);
  return it == inner_.end() ? 0 : it->second;
}

bool LateAudioDevice::IsMixing() const {
  return device_ && device_->IsMixing();
}

AudioVoiceId LateAudioDevice::Play(const AudioClipPtr& clip, const AudioPlayRequest& request,
                                   AudioChannel channel) {
  const AudioVoiceId inner = Current().Play(clip, request, channel);
  if (inner == 0) return 0;
  const AudioVoiceId ours = next_++;
  inner_[ours] = inner;
  return ours;
}

void LateAudioDevice::Stop(AudioVoiceId voice) {
  if (const AudioVoiceId inner = Inner(voice)) Current().Stop(inner);
}

bool LateAudioDevice::IsPlaying(AudioVoiceId voice) const {
  const AudioVoiceId inner = Inner(voice);
  return inner != 0 && Current().IsPlaying(inner);
}

void LateAudioDevice::SetVolume(AudioVoiceId voice, float volume) {
  if (const AudioVoiceId inner = Inner(voice)) Current().SetVolume(inner, volume);
}

void LateAudioDevice::StopMusic() {
  Current().StopMusic();
}

bool LateAudioDevice::IsMusicPlaying() const {
  return Current().IsMusicPlaying();
}

AudioClipPtr LateAudioDevice::CurrentMusic() const {
  return Current().CurrentMusic();
}

void LateAudioDevice::Update(double deltaSeconds) {
  Current().Update(deltaSeconds);
  // Voices that ended are forgotten, so the table holds only what may still sound.
  std::erase_if(inner_, [this](const auto& entry) { return !Current().IsPlaying(entry.second); });
}

}  // namespace vorna
