#include "platform/backends/sdl/SdlMixerAudioDevice.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

#if defined(__EMSCRIPTEN__)
// A browser keeps a page's audio suspended until the player first taps it: music made before that
// could not be heard, and making it holds up the frames of whoever does not tap (the bot).
// clang-format off
EM_JS(int, vorna_audio_running, (), {
  const sdl = Module["SDL2"];
  return sdl && sdl.audioContext && sdl.audioContext.state === "running" ? 1 : 0;
});
// clang-format on
bool OutputRunning() {
  return vorna_audio_running() != 0;
}
#else
bool OutputRunning() {
  return true;
}
#endif

// Where the music is made on the game's thread, the share of a frame it may take: a few
// milliseconds, so a frame that makes some of it still comes in time.
constexpr double kMakeSecondsPerUpdate = 0.003;

#if defined(__EMSCRIPTEN__)
constexpr bool kMakesOnAThread = false;
#else
constexpr bool kMakesOnAThread = true;
#endif

double WallSeconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

namespace {

constexpr int kFirstChannels = 16;
constexpr int kMaxChannels = 256;
// Small enough that a click starts within a frame, large enough not to starve on a busy machine.
constexpr int kChunkFrames = 1024;

// SDL_mixer keeps global state; two devices would fight over it.
bool mixerInUse = false;

int MixVolume(float volume) {
  if (std::isnan(volume)) return 0;
  return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

long PitchKey(double pitch) {
  return std::lround(AudioClip::ClampPitch(pitch) * 1000.0);
}

// SDL_mixer is opened with the first mixer, not when the program starts: a run without sound (a
// headless one) never maps it and the codec and synthesizer libraries it brings.
struct MixerLibrary {
#define VORNA_MIXER_FUNCTIONS(X)                                                               \
  X(OpenAudio)                                                                                 \
  X(CloseAudio)                                                                                \
  X(AllocateChannels)                                                                          \
  X(QuerySpec)                                                                                 \
  X(HaltChannel)                                                                               \
  X(FreeChunk)                                                                                 \
  X(LoadWAV_RW)                                                                                \
  X(Playing)                                                                                   \
  X(Volume) X(PlayChannel) X(LoadMUS_RW) X(VolumeMusic) X(PlayMusic) X(HaltMusic) X(FreeMusic) \
      X(PlayingMusic)
#define VORNA_MIXER_POINTER(name) decltype(&::Mix_##name) name = nullptr;
  VORNA_MIXER_FUNCTIONS(VORNA_MIXER_POINTER)
#undef VORNA_MIXER_POINTER
  bool ok = false;
};

const MixerLibrary& LoadMixer() {
  static const MixerLibrary lib = [] {
    MixerLibrary l;
#if defined(__EMSCRIPTEN__)
    // A browser loads no libraries at run time: SDL_mixer is linked in.
    l.ok = true;
#define VORNA_MIXER_LINKED(name) l.name = &::Mix_##name;
    VORNA_MIXER_FUNCTIONS(VORNA_MIXER_LINKED)
#undef VORNA_MIXER_LINKED
#else
    void* handle = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
    if (!handle) return l;
    l.ok = true;
#define VORNA_MIXER_LOAD(name)                                                         \
  l.name = reinterpret_cast<decltype(l.name)>(SDL_LoadFunction(handle, "Mix_" #name)); \
  l.ok = l.ok && l.name;
    VORNA_MIXER_FUNCTIONS(VORNA_MIXER_LOAD)
#undef VORNA_MIXER_LOAD
#endif
    return l;  // the library stays loaded for the life of the process
  }();
  return lib;
}
const MixerLibrary* mix = nullptr;

}  // namespace

std::unique_ptr<AudioDevice> SdlMixerAudioDevice::Open() {
  if (mixerInUse) {
    Log::Warning("SdlMixerAudioDevice -> the mixer is already open, this device stays silent");
    return std::make_unique<NullAudioDevice>();
  }
  if (!LoadMixer().ok) {
    Log::Warning("SdlMixerAudioDevice -> SDL_mixer cannot be loaded, the game runs silent: {0}",
                 SDL_GetError());
    return std::make_unique<NullAudioDevice>();
  }
  mix = &LoadMixer();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning("SdlMixerAudioDevice -> no audio device, the game runs silent: {0}", SDL_GetError());
    return std::make_unique<NullAudioDevice>();
  }
  if (mix->OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, kChunkFrames) != 0) {
    Log::Warning("SdlMixerAudioDevice -> no audio device, the game runs silent: {0}", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<NullAudioDevice>();
  }
  return std::unique_ptr<AudioDevice>(new SdlMixerAudioDevice());
}

SdlMixerAudioDevice::SdlMixerAudioDevice() {
  mixerInUse = true;
  slots_.resize(static_cast<std::size_t>(mix->AllocateChannels(kFirstChannels)));
  int freq = 0;
  Uint16 format = 0;
  int channels = 0;
  mix->QuerySpec(&freq, &format, &channels);
  Log::Info("SdlMixerAudioDevice -> opened {0} Hz, {1} channels, driver {2}", freq, channels,
            SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
}

SdlMixerAudioDevice::~SdlMixerAudioDevice() {
  // A render cannot be cut short; the longest takes a few hundred milliseconds.
  for (auto& m : making_) m->worker.join();
  mix->HaltChannel(-1);
  ReleaseMusic();
  for (auto& [key, cached] : chunks_) mix->FreeChunk(cached.chunk);
  chunks_.clear();
  mix->CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  mixerInUse = false;
}

AudioVoiceId SdlMixerAudioDevice::Play(const AudioClipPtr& clip, const AudioPlayRequest& request,
                                       AudioChannel channel) {
  if (!clip) return 0;
  return channel == AudioChannel::Music ? PlayMusic(clip, request) : PlayEffect(clip, request);
}

Mix_Chunk* SdlMixerAudioDevice::ChunkFor(const AudioClipPtr& clip, double pitch) {
  const ChunkKey key{clip->id(), PitchKey(pitch)};
  auto it = chunks_.find(key);
  if (it != chunks_.end()) return it->second.chunk;
  // The mixer converts the WAV to its own rate and format, which may differ from the clip's.
  AudioClipPtr source = key.second == 1000 ? clip : clip->Resampled(static_cast<double>(key.second) / 1000.0);
  if (!source) return nullptr;
  const auto& wav = source->Wav();
  Mix_Chunk* chunk = mix->LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!chunk) {
    Log::Error("SdlMixerAudioDevice -> cannot load \"{0}\": {1}", clip->name(), Mix_GetError());
    return nullptr;
  }
  chunks_.emplace(key, CachedChunk{clip, chunk});
  return chunk;
}

int SdlMixerAudioDevice::FreeChannel() {
  for (std::size_t ch = 0; ch < slots_.size(); ++ch) {
    if (!mix->Playing(static_cast<int>(ch))) return static_cast<int>(ch);
  }
  if (static_cast<int>(slots_.size()) >= kMaxChannels) return -1;
  const int before = static_cast<int>(slots_.size());
  const int now = mix->AllocateChannels(std::min(before * 2, kMaxChannels));
  slots_.resize(static_cast<std::size_t>(now));
  return now > before ? before : -1;
}

int SdlMixerAudioDevice::ChannelOf(AudioVoiceId voice) const {
  if (voice == 0) return -1;
  for (std::size_t ch = 0; ch < slots_.size(); ++ch) {
    if (slots_[ch].owner == voice) return static_cast<int>(ch);
  }
  return -1;
}

bool SdlMixerAudioDevice::StartMaking(const AudioClipPtr& clip) {
#if defined(__EMSCRIPTEN__)
  (void)clip;
  return false;
#else
  if (!clip || clip->IsRendered()) return true;
  for (auto& m : making_)
    if (m->clip == clip) return true;
  auto m = std::make_unique<Making>();
  m->clip = clip;
  Making* raw = m.get();
  // The worker gets its own copy of the renderer and a const clip whose layout never changes; it
  // touches nothing else of the game's.
  raw->worker = std::thread([raw, render = clip->RendererToRun()] {
    raw->made = raw->clip->MakeWith(render);
    raw->done.store(true, std::memory_order_release);
  });
  making_.push_back(std::move(m));
  return true;
#endif
}

void SdlMixerAudioDevice::Prepare(const AudioClipPtr& clip) {
  StartMaking(clip);
}

void SdlMixerAudioDevice::TakeMade() {
  for (auto it = making_.begin(); it != making_.end();) {
    Making& m = **it;
    if (!m.done.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    m.worker.join();
    m.clip->Adopt(std::move(m.made));
    it = making_.erase(it);
  }
}

AudioVoiceId SdlMixerAudioDevice::PlayEffect(const AudioClipPtr& clip, const AudioPlayRequest& request,
                                             AudioVoiceId voice) {
  if (!clip->IsRendered() && StartMaking(clip)) {
    // Played once its samples arrive, if they are not too late for it.
    const AudioVoiceId id = voice ? voice : nextId_++;
    waitingEffects_.push_back({clip, request, id, WallSeconds()});
    return id;
  }
  Mix_Chunk* chunk = ChunkFor(clip, request.pitch);
  if (!chunk) return 0;
  const int ch = FreeChannel();
  if (ch < 0) {
    Log::Warning("SdlMixerAudioDevice -> all {0} channels busy, \"{1}\" is dropped", slots_.size(),
                 clip->name());
    return 0;
  }
  // Only this thread starts sounds, so the channel found free stays free until it is used, and
  // its volume is in place before the first sample is mixed.
  mix->Volume(ch, MixVolume(request.volume));
  if (mix->PlayChannel(ch, chunk, request.loop ? -1 : 0) < 0) {
    Log::Error("SdlMixerAudioDevice -> cannot play \"{0}\": {1}", clip->name(), Mix_GetError());
    return 0;
  }
  Slot& slot = slots_[static_cast<std::size_t>(ch)];
  slot.owner = voice ? voice : nextId_++;
  slot.clip = clip;
  return slot.owner;
}

AudioVoiceId SdlMixerAudioDevice::PlayMusic(const AudioClipPtr& clip, const AudioPlayRequest& request) {
  ReleaseMusic();
  musicClip_ = clip;
  musicRequest_ = request;
  musicVoice_ = nextId_++;
  if (!clip->IsRendered()) {
    // Update starts it once its samples are made: on a thread of their own, or where there is
    // none, a few milliseconds each Update.
    StartMaking(clip);
    musicPending_ = true;
    return musicVoice_;
  }
  return StartMusic() ? musicVoice_ : 0;
}

bool SdlMixerAudioDevice::MakeSomeMusic() {
  if (musicClip_->IsRendered()) return true;
  if (musicStepsClip_ != musicClip_) {
    musicSteps_ = musicClip_->StepsToRun();
    musicStepsClip_ = musicClip_;
  }
  const double until = WallSeconds() + kMakeSecondsPerUpdate;
  bool done = false;
  do {
    done = musicSteps_->Step();
  } while (!done && WallSeconds() < until);
  if (!done) return false;
  musicClip_->Adopt(musicClip_->MakeFrom(musicSteps_->Take()));
  musicSteps_.reset();
  musicStepsClip_.reset();
  return true;
}

bool SdlMixerAudioDevice::StartMusic() {
  musicPending_ = false;
  // The music streams from the clip's WAV bytes, which live as long as musicClip_ holds the clip.
  const auto& wav = musicClip_->Wav();
  music_ = mix->LoadMUS_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
  if (!music_) {
    Log::Error("SdlMixerAudioDevice -> cannot load music \"{0}\": {1}", musicClip_->name(), Mix_GetError());
    ReleaseMusic();
    return false;
  }
  mix->VolumeMusic(MixVolume(musicRequest_.volume));
  if (mix->PlayMusic(music_, musicRequest_.loop ? -1 : 0) != 0) {
    Log::Error("SdlMixerAudioDevice -> cannot play music \"{0}\": {1}", musicClip_->name(), Mix_GetError());
    ReleaseMusic();
    return false;
  }
  return true;
}

void SdlMixerAudioDevice::ReleaseMusic() {
  if (music_) {
    mix->HaltMusic();
    mix->FreeMusic(music_);
    music_ = nullptr;
  }
  musicClip_.reset();
  musicVoice_ = 0;
  musicPending_ = false;
}

void SdlMixerAudioDevice::Stop(AudioVoiceId voice) {
  if (voice == 0) return;
  if (voice == musicVoice_) {
    ReleaseMusic();
    return;
  }
  std::erase_if(waitingEffects_, [voice](const WaitingEffect& w) { return w.voice == voice; });
  const int ch = ChannelOf(voice);
  if (ch < 0) return;
  mix->HaltChannel(ch);
  slots_[static_cast<std::size_t>(ch)] = Slot{};
}

bool SdlMixerAudioDevice::IsPlaying(AudioVoiceId voice) const {
  if (voice == 0) return false;
  if (voice == musicVoice_) return musicPending_ || mix->PlayingMusic() != 0;
  for (const WaitingEffect& w : waitingEffects_)
    if (w.voice == voice) return true;
  const int ch = ChannelOf(voice);
  return ch >= 0 && mix->Playing(ch) != 0;
}

void SdlMixerAudioDevice::SetVolume(AudioVoiceId voice, float volume) {
  if (voice == 0) return;
  if (voice == musicVoice_) {
    musicRequest_.volume = volume;
    if (!musicPending_) mix->VolumeMusic(MixVolume(volume));
    return;
  }
  for (WaitingEffect& w : waitingEffects_)
    if (w.voice == voice) w.request.volume = volume;
  const int ch = ChannelOf(voice);
  if (ch >= 0 && mix->Playing(ch)) mix->Volume(ch, MixVolume(volume));
}

void SdlMixerAudioDevice::StopMusic() {
  ReleaseMusic();
}

bool SdlMixerAudioDevice::IsMusicPlaying() const {
  return musicPending_ || (music_ && mix->PlayingMusic() != 0);
}

AudioClipPtr SdlMixerAudioDevice::CurrentMusic() const {
  return IsMusicPlaying() ? musicClip_ : nullptr;
}

void SdlMixerAudioDevice::Update(double /*deltaSeconds*/) {
  for (std::size_t ch = 0; ch < slots_.size(); ++ch) {
    if (slots_[ch].owner != 0 && !mix->Playing(static_cast<int>(ch))) slots_[ch] = Slot{};
  }
  TakeMade();
  if (!waitingEffects_.empty()) {
    // A sound heard late is worse than one not heard: past its patience a waiting effect is dropped
    // whole, never started in the middle.
    const double now = WallSeconds();
    auto waiting = std::move(waitingEffects_);
    waitingEffects_.clear();
    for (WaitingEffect& w : waiting) {
      if (!w.clip->IsRendered() && now - w.askedAt <= kLateEffectSeconds)
        waitingEffects_.push_back(std::move(w));
      else if (w.clip->IsRendered() && now - w.askedAt <= kLateEffectSeconds)
        PlayEffect(w.clip, w.request, w.voice);
    }
  }
  if (musicPending_ && kMakesOnAThread) {
    if (musicClip_->IsRendered() && !StartMusic()) musicVoice_ = 0;
  } else if (musicPending_ && OutputRunning()) {
    // Making the music on the game's thread in one go would take a few hundred milliseconds: it is
    // made a few milliseconds a frame and starts once it is whole.
    if (MakeSomeMusic() && !StartMusic()) musicVoice_ = 0;
  }
  if (music_ && !mix->PlayingMusic()) ReleaseMusic();
  // A chunk may go once its clip is gone; no channel can still play it, since a playing channel
  // holds its clip.
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    if (it->second.clip.expired()) {
      mix->FreeChunk(it->second.chunk);
      it = chunks_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vorna
