/*
 * Plays music on one long-lived channel and each effect on a temporary object of its own. The
 * first manager to wake claims the static instance, creates the music source and from then on
 * drives the audio device once per frame. Requests by name go through FindClip; the effect
 * overloads then narrow down to two full versions, one at a point and one on an emitter, which
 * check the sound switch and share StartOneShot. The device and the clip store are shared by all
 * managers and should be set before the first Awake, since the music source is bound to the device
 * there.
 */
#include "flow/SAudioManager.h"

#include <string>

#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace {

constexpr float kMusicVolume = 0.3f;

// Neither pointer is owned here, so both objects must outlive their use by the manager and its
// sources.
vorna::AudioDevice* chosenDevice = nullptr;
const vorna::AudioClipStore* resourceStore = nullptr;

std::string SoundObjectName(const vorna::AudioClip& clip) {
  return paths::world::Sound(clip.name());
}

}  // namespace

SAudioManager* SAudioManager::instance = nullptr;

SAudioManager::SAudioManager(const SAudioManager& other)
    : vorna::ComponentOf<SAudioManager>(other), audioClipList(other.audioClipList) {}

SAudioManager::~SAudioManager() {
  // The comparison matters: a duplicate being destroyed must not clear the pointer to the live
  // manager.
  if (instance == this) instance = nullptr;
}

void SAudioManager::SetDevice(vorna::AudioDevice* device) {
  chosenDevice = device;
}

vorna::AudioDevice& SAudioManager::Device() {
  // Keeps books like a sound card, so lengths and "is it playing" hold without one.
  static vorna::NullAudioDevice silent;
  return chosenDevice ? *chosenDevice : silent;
}

void SAudioManager::SetResources(const vorna::AudioClipStore* resources) {
  resourceStore = resources;
}

void SAudioManager::Awake() {
  if (instance && instance != this) {
    // A second manager that came with a reloaded scene: the first one keeps the music.
    engine()->DestroyNow(gameObject());
    // The manager goes with its object, so no member may be touched after DestroyNow.
    return;
  }
  instance = this;
  m_AudioMgr = gameObject()->AddComponent<vorna::AudioSource>(&Device(), vorna::AudioChannel::Music);
  engine()->DontDestroyOnLoad(gameObject());
}

void SAudioManager::Update() {
  // A second manager that has not claimed the instance must not advance the shared device, or its
  // clock would run twice in one frame.
  if (instance != this) return;
  if (!prepared_) {
    // The scene has set the clips by now: a device that makes them ahead starts on them while the
    // first screens are shown, so the first press already has its click.
    prepared_ = true;
    // This happens once per manager, so clips added to the list later are not offered to the
    // device ahead of time.
    for (const vorna::AudioClipPtr& clip : audioClipList) Device().Prepare(clip);
  }
  // The device follows the game's clock (the null device has no other).
  Device().Update(engine()->time().delta);
}

void SAudioManager::OnDestroy() {
  // Clearing the pointer lets the next manager that wakes take over.
  if (instance == this) instance = nullptr;
}

vorna::AudioClipPtr SAudioManager::FindClip(std::string_view name) const {
  for (const vorna::AudioClipPtr& clip : audioClipList) {
    // Empty list entries are skipped, and of two clips with the same name the earlier one wins.
    if (clip && clip->name() == name) return clip;
  }
  if (resourceStore) return resourceStore->Load(name);
  return nullptr;
}

void SAudioManager::PlayBG(std::string_view fileName) {
  // Asking again for the current music must not restart it from the beginning.
  if (fileName == m_CurMusicName) return;
  m_PlayClip = FindClip(fileName);
  if (m_AudioMgr) {
    // An unknown name leaves the channel without a clip: the old music stops and nothing plays.
    m_AudioMgr->SetClip(m_PlayClip);
    m_AudioMgr->SetLoop(true);
    m_AudioMgr->SetVolume(kMusicVolume);
    m_AudioMgr->Play();
  }
  // The name is kept even when no clip was found, so repeating that request returns at the top
  // without another search.
  m_CurMusicName = std::string(fileName);
}

void SAudioManager::PlayBG(const vorna::AudioClipPtr& clip) {
  if (m_AudioMgr) {
    m_AudioMgr->SetClip(clip);
    m_AudioMgr->Play();
  }
  // A null clip is accepted here, so its name is read only after a check.
  vorna::Log::Debug("AudioManager::PlayBG() By AudioClip -> {0}", clip ? clip->name() : std::string());
}

void SAudioManager::StopBG() {
  if (m_AudioMgr) m_AudioMgr->Stop();
  // Without this, PlayBG with the same name would take the music for still current and return
  // without starting it.
  m_CurMusicName.clear();
  vorna::Log::Debug("Stop bm_PlayClipkground music");
}

// Checks nothing itself: both callers have already tested the sound switch and the clip. Volume,
// pitch and looping are set before Play so that the sound starts with them.
vorna::AudioSource* SAudioManager::StartOneShot(vorna::SceneObject* obj, const vorna::AudioClipPtr& clip,
                                                float volume, float pitch, bool loop) {
  auto* source = obj->AddComponent<vorna::AudioSource>(&Device(), vorna::AudioChannel::Effect);
  source->SetClip(clip);
  source->SetVolume(volume);
  source->SetPitch(pitch);
  source->SetLoop(loop);
  source->Play();
  return source;
}

// The switch is tested before the clip, so a muted game logs no warning. For a clip of 2 seconds,
// duration 0.5 removes the object after 0.5 seconds, and 0 or less removes it after 2.
vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, float volume,
                                        float pitch, bool loop, float duration) {
  if (!SPlayerData::Instance().isSoundOn()) return nullptr;
  if (!clip) {
    vorna::Log::Warning("SAudioManager -> Play: no clip to play");
    return nullptr;
  }
  vorna::Engine* eng = engine();
  if (!eng) return nullptr;
  vorna::SceneObject* obj = eng->CreateObject(SoundObjectName(*clip));
  obj->SetPosition(point);
  vorna::AudioSource* source = StartOneShot(obj, clip, volume, pitch, loop);
  // A looping sound gets no timed removal and its duration is ignored; the caller has to end it
  // through the returned source.
  if (loop) return source;
  // A duration shorter than the clip cuts the sound off.
  eng->Destroy(obj, duration > 0.0f ? static_cast<double>(duration) : clip->length());
  return source;
}

// Full volume and normal pitch; the duration of 0 stands for the clip's own length.
vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, bool loop) {
  return Play(clip, point, 1.0f, 1.0f, loop, 0.0f);
}

vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, float volume,
                                        bool loop) {
  return Play(clip, point, volume, 1.0f, loop, 0.0f);
}

vorna::AudioSource* SAudioManager::Play(std::string_view fileName, vorna::Vec3 point, float volume,
                                        float pitch, bool loop, float duration) {
  vorna::AudioClipPtr clip = FindClip(fileName);
  // With the sound switched off, a missing clip passes on to the overload below, which returns
  // null at its switch check without a warning.
  if (!clip && SPlayerData::Instance().isSoundOn()) {
    vorna::Log::Warning("SAudioManager -> Play: no clip named \"{0}\"", fileName);
    return nullptr;
  }
  return Play(clip, point, volume, pitch, loop, duration);
}

vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter,
                                        float volume, float pitch, bool loop) {
  // The sound switch covers every effect, attached ones too.
  if (!SPlayerData::Instance().isSoundOn()) return nullptr;
  // An emitter can be destroyed while a caller still holds it, so that is tested before a child is
  // added.
  if (!clip || !emitter || emitter->IsDestroyed()) {
    vorna::Log::Warning("SAudioManager -> Play: no clip or no emitter to play on");
    return nullptr;
  }
  // The emitter's engine comes first and the manager's is the fallback. With neither, the sound
  // still starts but its removal is not scheduled.
  vorna::Engine* eng = emitter->engine() ? emitter->engine() : engine();
  vorna::SceneObject* obj = emitter->AddChild(SoundObjectName(*clip));
  vorna::AudioSource* source = StartOneShot(obj, clip, volume, pitch, loop);
  if (!loop && eng) eng->Destroy(obj, clip->length());
  return source;
}

vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter,
                                        bool loop) {
  return Play(clip, emitter, 1.0f, 1.0f, loop);
}

vorna::AudioSource* SAudioManager::Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter,
                                        float volume, bool loop) {
  return Play(clip, emitter, volume, 1.0f, loop);
}

// Plays once at full volume and normal pitch. As in the other overload by name, a missing clip is
// reported only while sound is on.
vorna::AudioSource* SAudioManager::Play(std::string_view fileName, vorna::SceneObject* parent) {
  vorna::AudioClipPtr clip = FindClip(fileName);
  if (!clip && SPlayerData::Instance().isSoundOn()) {
    vorna::Log::Warning("SAudioManager -> Play: no clip named \"{0}\"", fileName);
    return nullptr;
  }
  return Play(clip, parent, 1.0f, 1.0f, false);
}
