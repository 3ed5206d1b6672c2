/*
 * Maps each clip's own name to a shared pointer; dropping an entry leaves other holders' clips
 * alive.
 */
#include "platform/audio/AudioClipStore.h"

namespace vorna {

void AudioClipStore::Add(AudioClipPtr clip) {
  if (!clip) return;
  // Copied beforehand, because the call below moves the clip that owns the name.
  std::string name = clip->name();
  clips_.insert_or_assign(std::move(name), std::move(clip));
}

void AudioClipStore::Add(const std::vector<AudioClipPtr>& clips) {
  for (const AudioClipPtr& clip : clips) Add(clip);
}

AudioClipPtr AudioClipStore::Load(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

void AudioClipStore::Remove(std::string_view name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) clips_.erase(it);
}

}  // namespace vorna
