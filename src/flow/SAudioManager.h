#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioClipStore.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vorna {
class SceneObject;
}

// The game's music player and sound-effect launcher. One manager lives for the whole run and keeps
// the music going across scene loads; a copy that comes with a reloaded scene removes itself.
// Every one-shot sound gets a temporary object of its own, "Audio:<clip>", removed once the sound
// is over.
class SAudioManager : public vorna::ComponentOf<SAudioManager> {
 public:
  SAudioManager() = default;
  // A copy (an instantiated template) takes the clip list only: it has no music channel of its own
  // until it wakes.
  SAudioManager(const SAudioManager& other);
  SAudioManager& operator=(const SAudioManager&) = delete;
  ~SAudioManager() override;

  // The live manager, or null.
  static SAudioManager* Instance() { return instance; }

  // Where sounds go and where clips not in the list are looked up. Set both before the first scene
  // is built; a source keeps the device it was made with. Without a device sounds go to a silent
  // null device that still keeps time; without a store only the list is searched.
  static void SetDevice(vorna::AudioDevice* device);
  static vorna::AudioDevice& Device();
  static void SetResources(const vorna::AudioClipStore* resources);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // --- Music ---
  // Plays the named clip as looping music at volume 0.3, unless it already is the current music.
  void PlayBG(std::string_view fileName);
  // Puts the clip on the music channel and plays it with the channel's looping and volume as they
  // are; the current music name stays as it was.
  void PlayBG(const vorna::AudioClipPtr& clip);
  void StopBG();

  // --- One-shots ---
  // Each returns the source on the temporary sound object, or null when nothing plays (the sound
  // switch is off, or there is no such clip).
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, float volume, float pitch,
                           bool loop, float duration);
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, bool loop);
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::Vec3 point, float volume, bool loop);
  vorna::AudioSource* Play(std::string_view fileName, vorna::Vec3 point, float volume, float pitch, bool loop,
                           float duration);
  // Attached to an emitter: the sound object is its child and moves with it.
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter, float volume,
                           float pitch, bool loop);
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter, bool loop);
  vorna::AudioSource* Play(const vorna::AudioClipPtr& clip, vorna::SceneObject* emitter, float volume,
                           bool loop);
  vorna::AudioSource* Play(std::string_view fileName, vorna::SceneObject* parent);

  // The clips known by name, searched first and from the start.
  std::vector<vorna::AudioClipPtr> audioClipList;

  const std::string& curMusicName() const { return m_CurMusicName; }
  const vorna::AudioClipPtr& playClip() const { return m_PlayClip; }
  vorna::AudioSource* musicChannel() const { return m_AudioMgr; }

 private:
  // The list first, then the resource store, then nothing. Every request starts afresh.
  vorna::AudioClipPtr FindClip(std::string_view name) const;
  vorna::AudioSource* StartOneShot(vorna::SceneObject* obj, const vorna::AudioClipPtr& clip, float volume,
                                   float pitch, bool loop);

  static SAudioManager* instance;

  vorna::AudioSource* m_AudioMgr = nullptr;
  vorna::AudioClipPtr m_PlayClip;
  std::string m_CurMusicName;
  bool prepared_ = false;  // the clips were offered to the device
};
