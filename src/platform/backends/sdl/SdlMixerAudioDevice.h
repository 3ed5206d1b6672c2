#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <SDL_mixer.h>

#include "platform/audio/AudioDevice.h"

namespace vorna {

// The sound card through SDL_mixer: effects as chunks on mixer channels, music as one stream.
// SDL_mixer cannot change pitch, so an effect at another pitch plays a resampled copy of its clip,
// made once per clip and pitch (to a thousandth) and kept while the clip lives.
//
// A deferred clip's samples take a while to make (the music a few hundred milliseconds), so they
// are made on a thread of their own and never on the game's: music asked for before its samples
// exist starts once they do, and an effect asked for then plays when they arrive within
// kLateEffectSeconds or not at all. The hand-over needs no lock: the making thread writes its
// result and then sets an atomic flag (release); the game's thread looks at the flag each Update
// (acquire) and only then reads the result and joins the thread. A browser has no threads: there
// an effect is made on its first play, and the music a few milliseconds each Update, in steps.
class SdlMixerAudioDevice : public AudioDevice {
 public:
  // Opens SDL audio and the mixer. Without a usable sound card (SDL picks ALSA and fails, it does
  // not fall back) logs one warning and hands back a null device, so the game goes on silent. Only
  // one mixer can be open at a time; a second Open while one lives gets a null device too.
  static std::unique_ptr<AudioDevice> Open();

  ~SdlMixerAudioDevice() override;
  SdlMixerAudioDevice(const SdlMixerAudioDevice&) = delete;
  SdlMixerAudioDevice& operator=(const SdlMixerAudioDevice&) = delete;

  bool IsMixing() const override { return true; }
  AudioVoiceId Play(const AudioClipPtr& clip, const AudioPlayRequest& request, AudioChannel channel) override;
  void Stop(AudioVoiceId voice) override;
  bool IsPlaying(AudioVoiceId voice) const override;
  void SetVolume(AudioVoiceId voice, float volume) override;
  void StopMusic() override;
  bool IsMusicPlaying() const override;
  AudioClipPtr CurrentMusic() const override;
  void Prepare(const AudioClipPtr& clip) override;
  // Takes in samples made meanwhile and starts what waited for them; lets go of finished sounds and
  // of the chunks of clips nobody holds any more.
  void Update(double deltaSeconds) override;

  static constexpr double kLateEffectSeconds = 0.15;
  // Clips whose samples are being made on another thread.
  int ClipsBeingMade() const { return static_cast<int>(making_.size()); }

  // Mixer channels allocated so far (they grow when every one is busy).
  int ChannelCount() const { return static_cast<int>(slots_.size()); }
  // Chunks kept for reuse, one per clip and pitch.
  int CachedChunkCount() const { return static_cast<int>(chunks_.size()); }

 private:
  SdlMixerAudioDevice();

  struct Slot {
    AudioVoiceId owner = 0;
    AudioClipPtr clip;  // keeps the chunk's clip alive while the channel plays it
  };
  struct CachedChunk {
    std::weak_ptr<const AudioClip> clip;
    Mix_Chunk* chunk = nullptr;
  };
  using ChunkKey = std::pair<std::uint64_t, long>;  // clip id, pitch in thousandths

  Mix_Chunk* ChunkFor(const AudioClipPtr& clip, double pitch);
  int FreeChannel();
  int ChannelOf(AudioVoiceId voice) const;
  AudioVoiceId PlayEffect(const AudioClipPtr& clip, const AudioPlayRequest& request, AudioVoiceId voice = 0);
  // Starts making the clip's samples on a thread of its own unless they exist or are on the way;
  // false where they are made on first use instead.
  bool StartMaking(const AudioClipPtr& clip);
  void TakeMade();
  AudioVoiceId PlayMusic(const AudioClipPtr& clip, const AudioPlayRequest& request);
  // Makes the next few milliseconds' worth of the pending music on this thread; true once whole.
  bool MakeSomeMusic();
  bool StartMusic();
  void ReleaseMusic();

  std::vector<Slot> slots_;
  std::map<ChunkKey, CachedChunk> chunks_;
  Mix_Music* music_ = nullptr;
  AudioClipPtr musicClip_;  // owns the WAV bytes the music streams from
  AudioVoiceId musicVoice_ = 0;
  // Music whose samples are not made yet starts later (from Update), once they are.
  bool musicPending_ = false;
  // The music's render in progress, where it is made on this thread.
  std::unique_ptr<AudioClip::PcmSteps> musicSteps_;
  AudioClipPtr musicStepsClip_;
  AudioPlayRequest musicRequest_;
  AudioVoiceId nextId_ = 1;

  struct Making {
    AudioClipPtr clip;
    AudioClip::Made made;  // written by the worker before `done`
    std::atomic<bool> done{false};
    std::thread worker;
  };
  std::vector<std::unique_ptr<Making>> making_;
  struct WaitingEffect {
    AudioClipPtr clip;
    AudioPlayRequest request;
    AudioVoiceId voice;
    double askedAt;  // wall-clock seconds
  };
  std::vector<WaitingEffect> waitingEffects_;
};

}  // namespace vorna
