#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace vorna {

// A mixing buffer in floating point that a clip is rendered into, note by note. A looping buffer
// wraps: whatever runs past the end (a release, an echo) carries on at the start, so the last bar
// flows into the first without a seam.
class ClipSynth {
 public:
  static constexpr int kSampleRate = 44100;

  ClipSynth(std::size_t frames, int channels, bool wrap);
  // A buffer whose silence is laid down in pieces (ClearSome) before it is used: a long buffer
  // cleared at once holds up a thread that also draws.
  struct ClearedLater {};
  ClipSynth(std::size_t frames, int channels, bool wrap, ClearedLater);
  // Clears up to `samples` more samples; true once the whole buffer is silent and may be used.
  bool ClearSome(std::size_t samples);

  std::size_t frames() const { return frames_; }
  int channels() const { return channels_; }

  // Adds to one sample. Past the end it wraps (looping buffer) or is dropped.
  void Add(std::size_t frame, int channel, double value);
  // Gains of the two sides for a place from -1 (left) through 0 (centre) to 1 (right), at equal
  // power. Worked out once per voice rather than once per sample.
  struct Pan {
    double left;
    double right;
  };
  static Pan PanAt(double place);
  // Adds a mono value placed by the pan; on a mono buffer the pan is ignored.
  void AddPanned(std::size_t frame, double value, Pan pan);
  double Sample(std::size_t frame, int channel) const;

  double Peak() const;
  // Scales the loudest sample to `peak` of full scale and rounds to 16 bits. Silence stays silent.
  std::vector<std::int16_t> ToPcm16(double peak) const;
  // The same in pieces, over interleaved samples [from, to): the loudest of a piece, and a piece
  // scaled as the whole would be once the loudest of all (`loudest`) is known.
  double Peak(std::size_t from, std::size_t to) const;
  void ToPcm16(double peak, double loudest, std::size_t from, std::size_t to,
               std::vector<std::int16_t>& out) const;
  AudioClipPtr ToClip(std::string name, double peak) const;

  static double NoteHz(int midiNote);
  static std::size_t Frames(double seconds);

 private:
  std::size_t frames_;
  int channels_;
  bool wrap_;
  std::vector<double> data_;
};

}  // namespace vorna
