#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace vorna {

// The application's sound resources: clips looked up by name, the way a packaged game finds its
// assets. Names are matched exactly, letter case included.
class AudioClipStore {
 public:
  // Adds the clip under its own name, replacing an older clip of that name. Null is ignored.
  void Add(AudioClipPtr clip);
  void Add(const std::vector<AudioClipPtr>& clips);
  // The clip of that name, or null.
  AudioClipPtr Load(std::string_view name) const;
  void Remove(std::string_view name);
  std::size_t size() const { return clips_.size(); }

 private:
  std::map<std::string, AudioClipPtr, std::less<>> clips_;
};

}  // namespace vorna
