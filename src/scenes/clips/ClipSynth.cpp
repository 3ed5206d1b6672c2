/*
 * Mixes sound as doubles and converts it to 16-bit PCM. Samples are interleaved: a frame's
 * channels lie side by side in data_. Added values sum unclipped, because the conversion scales by
 * the loudest sample. Long work can be sliced: clear with ClearSome, mix, take Peak over ranges,
 * then convert range by range.
 */
#include "scenes/clips/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vorna {

ClipSynth::ClipSynth(std::size_t frames, int channels, bool wrap)
    : frames_(frames),
      channels_(channels),
      wrap_(wrap),
      data_(frames * static_cast<std::size_t>(channels), 0.0) {}

// Only reserves memory, so ClearSome must reach a sample before Add or Sample indexes it.
ClipSynth::ClipSynth(std::size_t frames, int channels, bool wrap, ClearedLater)
    : frames_(frames), channels_(channels), wrap_(wrap) {
  data_.reserve(frames * static_cast<std::size_t>(channels));
}

bool ClipSynth::ClearSome(std::size_t samples) {
  const std::size_t all = frames_ * static_cast<std::size_t>(channels_);
  // The last step is cut short: 10 samples in steps of 4 grow to 4, 8, then 10, which returns
  // true.
  data_.resize(std::min(all, data_.size() + samples), 0.0);
  return data_.size() == all;
}

void ClipSynth::Add(std::size_t frame, int channel, double value) {
  if (frames_ == 0 || channel < 0 || channel >= channels_) return;
  if (frame >= frames_) {
    if (!wrap_) return;
    // A tail past the end lands on the start, so a loop joins: of 100 frames, 105 becomes 5.
    frame %= frames_;
  }
  data_[frame * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(channel)] += value;
}

ClipSynth::Pan ClipSynth::PanAt(double place) {
  // Maps -1..1 to a quarter turn, so the squared gains sum to 1; the centre gives about 0.707
  // each.
  const double angle = (std::clamp(place, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
  return Pan{std::cos(angle), std::sin(angle)};
}

void ClipSynth::AddPanned(std::size_t frame, double value, Pan pan) {
  if (channels_ == 1) {
    Add(frame, 0, value);
    return;
  }
  Add(frame, 0, value * pan.left);
  Add(frame, 1, value * pan.right);
}

double ClipSynth::Sample(std::size_t frame, int channel) const {
  return data_[frame * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(channel)];
}

double ClipSynth::Peak() const {
  return Peak(0, data_.size());
}

double ClipSynth::Peak(std::size_t from, std::size_t to) const {
  double peak = 0.0;
  for (std::size_t i = from; i < std::min(to, data_.size()); ++i) peak = std::max(peak, std::abs(data_[i]));
  return peak;
}

std::vector<std::int16_t> ClipSynth::ToPcm16(double peak) const {
  std::vector<std::int16_t> out(data_.size(), 0);
  ToPcm16(peak, Peak(), 0, data_.size(), out);
  return out;
}

// Slices match only if each call gets the whole buffer's peak as `loudest`.
void ClipSynth::ToPcm16(double peak, double loudest, std::size_t from, std::size_t to,
                        std::vector<std::int16_t>& out) const {
  to = std::min({to, data_.size(), out.size()});
  // Silence would otherwise divide by zero below.
  if (loudest <= 0.0) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
              out.begin() + static_cast<std::ptrdiff_t>(to), 0);
    return;
  }
  const double gain = std::clamp(peak, 0.0, 1.0) * 32767.0 / loudest;
  for (std::size_t i = from; i < to; ++i) {
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(data_[i] * gain), -32767L, 32767L));
  }
}

AudioClipPtr ClipSynth::ToClip(std::string name, double peak) const {
  return AudioClip::FromPcm(std::move(name), kSampleRate, channels_, ToPcm16(peak));
}

double ClipSynth::NoteHz(int midiNote) {
  // Twelve notes double the frequency: 69 gives 440 Hz, 81 gives 880.
  return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

std::size_t ClipSynth::Frames(double seconds) {
  return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::lround(seconds * kSampleRate));
}

}  // namespace vorna
