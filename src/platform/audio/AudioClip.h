#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorna {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// A named sound held as 16-bit PCM, interleaved by channel. Immutable once made, shared by every
// source that plays it; its length comes straight from the frame count, so the game can schedule
// work "when the sound is over" without asking a sound card.
class AudioClip {
 public:
  static constexpr int kMaxChannels = 8;
  using PcmRenderer = std::function<std::vector<std::int16_t>()>;

  // Returns null (and logs an error) when the layout is unusable: a non-positive rate, a channel
  // count outside 1..kMaxChannels, or a sample count that is not a whole number of frames.
  static AudioClipPtr FromPcm(std::string name, int sampleRate, int channels,
                              std::vector<std::int16_t> samples);
  // A clip of known layout and length whose samples are made on first need. A headless run that
  // only schedules by length never pays for rendering. Should the renderer hand back the wrong
  // number of samples, the clip is cut or padded with silence to its stated length (and an error
  // logged), so the length never changes under a caller that already used it.
  static AudioClipPtr Deferred(std::string name, int sampleRate, int channels, std::size_t frames,
                               PcmRenderer render);

  // A render made a share at a time: each Step does a small, bounded piece of the work and answers
  // true once the last one is done; Take then hands over the samples. A platform without threads
  // spreads a long render over frames this way.
  class PcmSteps {
   public:
    virtual ~PcmSteps() = default;
    virtual bool Step() = 0;
    virtual std::vector<std::int16_t> Take() = 0;
  };
  using PcmStepsMaker = std::function<std::unique_ptr<PcmSteps>()>;
  // A deferred clip whose render comes in steps. Made on first need or on another thread, its
  // steps simply run in a row.
  static AudioClipPtr DeferredInSteps(std::string name, int sampleRate, int channels, std::size_t frames,
                                      PcmStepsMaker steps);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  std::size_t frames() const { return frames_; }
  // Length in seconds at the clip's own rate.
  double length() const { return static_cast<double>(frames()) / sampleRate_; }
  const std::vector<std::int16_t>& samples() const;
  // Whether the samples exist yet (always, unless the clip is deferred and nobody asked).
  bool IsRendered() const { return !render_; }
  // Unique for the life of the process, unlike the address, so caches keyed by it never mix up a
  // freed clip with a new one.
  std::uint64_t id() const { return id_; }

  // The clip as a RIFF/WAVE file in memory (PCM, 16-bit little-endian). Built on first use and
  // kept, so a streaming reader can hold on to the bytes for as long as it holds the clip.
  const std::vector<std::uint8_t>& Wav() const;

  // Making a deferred clip somewhere else (another thread): the renderer to run there (empty once
  // the samples exist), and what it made, handed back on the thread that uses the clip. The
  // samples are cut or padded to the clip's length as a render on first need would be; a clip
  // already rendered meanwhile keeps its own.
  PcmRenderer RendererToRun() const { return render_; }
  struct Made {
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> wav;
  };
  // The samples of a render and their WAV bytes, as this clip's layout gives them. Touches nothing
  // of the clip's own state, so it may run anywhere.
  Made MakeWith(const PcmRenderer& render) const;
  Made MakeFrom(std::vector<std::int16_t> samples) const;
  void Adopt(Made made) const;
  // The render as steps, for a thread that cannot wait for a long one: the clip's own steps, or
  // its whole render as a single step. Null once the samples exist.
  std::unique_ptr<PcmSteps> StepsToRun() const;

  // The clip played `pitch` times faster, as a new clip of the same name and rate (linear
  // interpolation). Pitch is clamped to [kMinPitch, kMaxPitch]: a zero or negative pitch would ask
  // for an endless buffer.
  static constexpr double kMinPitch = 0.125;
  static constexpr double kMaxPitch = 8.0;
  AudioClipPtr Resampled(double pitch) const;
  // The pitch every device really uses for a requested one (a NaN means normal speed).
  static double ClampPitch(double pitch);
  // How long the clip sounds at that pitch, in seconds.
  double LengthAtPitch(double pitch) const { return length() / ClampPitch(pitch); }

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

 private:
  AudioClip(std::string name, int sampleRate, int channels, std::size_t frames,
            std::vector<std::int16_t> samples, PcmRenderer render);
  static AudioClipPtr MakeDeferred(std::string name, int sampleRate, int channels, std::size_t frames,
                                   PcmRenderer render, PcmStepsMaker steps);
  static bool CheckLayout(const std::string& name, int sampleRate, int channels, std::uint64_t samples);
  static std::vector<std::uint8_t> WavOf(int sampleRate, int channels, const std::vector<std::int16_t>& pcm);
  // Cuts or pads rendered samples to the clip's stated length.
  void FitRendered(std::vector<std::int16_t>& samples) const;

  std::string name_;
  int sampleRate_;
  int channels_;
  std::size_t frames_;
  std::uint64_t id_;
  mutable std::vector<std::int16_t> samples_;
  mutable PcmRenderer render_;  // set until the samples are made
  PcmStepsMaker steps_;         // for a clip whose render comes in steps
  mutable std::vector<std::uint8_t> wav_;
};

}  // namespace vorna
