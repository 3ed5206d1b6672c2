/*
 * Plays on a silent device that keeps the books until a real one is opened, by Open or by Update,
 * and then passes new sounds to the real one. The voice id shows where a call belongs: ids of the
 * real device carry an extra bit, plain ids belong to the books, and the one early music voice is
 * translated. Real makes that choice for Stop, IsPlaying and SetVolume.
 */
#include "platform/audio/LateOpeningAudioDevice.h"

#include <utility>

#include "platform/engine/Engine.h"

namespace vorna {

LateOpeningAudioDevice::LateOpeningAudioDevice(Opener open, int afterUpdates)
    : open_(std::move(open)), onlyWhenAsked_(afterUpdates == kOnlyWhenAsked), updatesLeft_(afterUpdates) {}

AudioDevice* LateOpeningAudioDevice::Real(AudioVoiceId voice, AudioVoiceId* realId) const {
  if (!real_ || voice == 0) return nullptr;
  // Real voice 5 was handed out as 2^62 + 5, and clearing the bit gives 5 back. Ids of the books
  // count up from 1 and do not get that far.
  if (voice & kRealBit) {
    *realId = voice & ~kRealBit;
    return real_.get();
  }
  if (voice == earlyMusic_ && earlyMusicOnReal_ != 0) {
    *realId = earlyMusicOnReal_;
    return real_.get();
  }
  return nullptr;
}

AudioVoiceId LateOpeningAudioDevice::Play(const AudioClipPtr& clip, const AudioPlayRequest& request,
                                          AudioChannel channel) {
  if (!real_) {
    const AudioVoiceId id = books_.Play(clip, request, channel);
    if (channel == AudioChannel::Music) earlyMusic_ = id;
    return id;
  }
  const AudioVoiceId id = real_->Play(clip, request, channel);
  return id ? id | kRealBit : 0;
}

void LateOpeningAudioDevice::Stop(AudioVoiceId voice) {
  AudioVoiceId id = 0;
  if (AudioDevice* d = Real(voice, &id))
    d->Stop(id);
  else
    books_.Stop(voice);
}

bool LateOpeningAudioDevice::IsPlaying(AudioVoiceId voice) const {
  AudioVoiceId id = 0;
  if (const AudioDevice* d = Real(voice, &id)) return d->IsPlaying(id);
  return books_.IsPlaying(voice);
}

void LateOpeningAudioDevice::SetVolume(AudioVoiceId voice, float volume) {
  AudioVoiceId id = 0;
  if (AudioDevice* d = Real(voice, &id))
    d->SetVolume(id, volume);
  else
    books_.SetVolume(voice, volume);
}

void LateOpeningAudioDevice::StopMusic() {
  books_.StopMusic();
  if (real_) real_->StopMusic();
}

bool LateOpeningAudioDevice::IsMusicPlaying() const {
  return real_ ? real_->IsMusicPlaying() : books_.IsMusicPlaying();
}

AudioClipPtr LateOpeningAudioDevice::CurrentMusic() const {
  return real_ ? real_->CurrentMusic() : books_.CurrentMusic();
}

void LateOpeningAudioDevice::Prepare(const AudioClipPtr& clip) {
  if (real_)
    real_->Prepare(clip);
  else if (!tried_)
    toPrepare_.push_back(clip);
}

void LateOpeningAudioDevice::Update(double deltaSeconds) {
  books_.Update(deltaSeconds);
  // Opening takes a frame's time or more: it waits for a still screen (nothing animates, so the
  // pause shows nowhere), or a few seconds of a screen that never is.
  const Engine* engine = Engine::Current();
  const bool still = !engine || !engine->WantsFrames();
  // The counter drops only while an automatic opening is still pending. Started at 1, it reads 0
  // after the first Update and -1 after the second, the first that may open; on a screen that
  // keeps animating it opens at -181, 180 Updates later.
  if (!tried_ && !onlyWhenAsked_ && --updatesLeft_ < 0 && (still || updatesLeft_ < -kPatienceUpdates)) Open();
  if (real_) real_->Update(deltaSeconds);
}

void LateOpeningAudioDevice::Open() {
  if (tried_) return;
  tried_ = true;
  std::unique_ptr<AudioDevice> opened = open_ ? open_() : nullptr;
  open_ = nullptr;
  // A device that opened without a running mixer is dropped when this call returns, and the books
  // stay in charge.
  if (opened && opened->IsMixing()) {
    real_ = std::move(opened);
    for (const AudioClipPtr& clip : toPrepare_) real_->Prepare(clip);
    // The music on the books goes on on the real device, under the voice the game holds.
    if (AudioClipPtr music = books_.CurrentMusic(); music && earlyMusic_ != 0) {
      AudioPlayRequest request;
      // The books hold the volume as last set, so a change made before the opening carries over.
      for (const NullAudioDevice::Voice& v : books_.Playing())
        if (v.id == earlyMusic_) request = v.request;
      earlyMusicOnReal_ = real_->Play(music, request, AudioChannel::Music);
    }
    books_.StopMusic();
  }
  toPrepare_.clear();
}

}  // namespace vorna
