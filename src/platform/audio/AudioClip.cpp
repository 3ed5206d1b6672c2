/*
 * Builds 16-bit PCM clips, either from finished samples or from a renderer that runs on first
 * need, and turns them into WAV bytes or a resampled copy. The factories check the layout before a
 * clip exists. A set render_ marks a clip whose samples are still to be made; samples() or Adopt()
 * clears it and fills samples_, whichever comes first. These lazily filled members have no lock,
 * so a render on another thread goes through MakeWith() or MakeFrom(), which read only the fixed
 * layout, and comes back through Adopt() on the thread that uses the clip.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

// Atomic, so clips constructed on different threads still draw different ids.
std::atomic<std::uint64_t> nextClipId{1};

// Little-endian fields written into a buffer sized beforehand.
class LeWriter {
 public:
  // Nothing here checks bounds: the buffer must already hold every byte that will be written.
  explicit LeWriter(std::uint8_t* at) : at_(at) {}
  void U16(std::uint32_t v) {
    *at_++ = static_cast<std::uint8_t>(v & 0xFFu);
    *at_++ = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFFu);
    U16(v >> 16);
  }
  // Takes a four-letter literal; the fifth char is its terminating zero, which is not written.
  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<std::uint8_t>(tag[i]);
  }

 private:
  std::uint8_t* at_;
};

}  // namespace

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::size_t frames,
                     std::vector<std::int16_t> samples, PcmRenderer render)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frames_(frames),
      id_(nextClipId.fetch_add(1)),
      samples_(std::move(samples)),
      render_(std::move(render)) {}

bool AudioClip::CheckLayout(const std::string& name, int sampleRate, int channels, std::uint64_t samples) {
  // The channel range is tested before the modulo, so a count of zero never becomes a divisor.
  // Zero samples pass, giving a valid empty clip.
  if (sampleRate <= 0 || channels < 1 || channels > kMaxChannels ||
      samples % static_cast<std::uint64_t>(channels) != 0) {
    Log::Error("AudioClip -> \"{0}\" has an unusable layout: {1} Hz, {2} channels, {3} samples", name,
               sampleRate, channels, samples);
    return false;
  }
  // The RIFF size fields are 32-bit; a clip that cannot be written as a WAV cannot be played.
  if (samples > (std::numeric_limits<std::uint32_t>::max() - 64) / 2) {
    Log::Error("AudioClip -> \"{0}\" is too long: {1} samples", name, samples);
    return false;
  }
  return true;
}

AudioClipPtr AudioClip::FromPcm(std::string name, int sampleRate, int channels,
                                std::vector<std::int16_t> samples) {
  // The size is read here and for the frame count before the vector is moved into the clip.
  if (!CheckLayout(name, sampleRate, channels, samples.size())) return nullptr;
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  return AudioClipPtr(
      new AudioClip(std::move(name), sampleRate, channels, frames, std::move(samples), nullptr));
}

AudioClipPtr AudioClip::Deferred(std::string name, int sampleRate, int channels, std::size_t frames,
                                 PcmRenderer render) {
  return MakeDeferred(std::move(name), sampleRate, channels, frames, std::move(render), nullptr);
}

AudioClipPtr AudioClip::DeferredInSteps(std::string name, int sampleRate, int channels, std::size_t frames,
                                        PcmStepsMaker steps) {
  PcmRenderer whole;
  if (steps) {
    // Captures a copy of the maker, because the original is moved into the clip below. With an
    // empty maker, whole stays empty and MakeDeferred refuses the clip.
    whole = [steps] {
      std::unique_ptr<PcmSteps> run = steps();
      while (!run->Step()) {
      }
      return run->Take();
    };
  }
  return MakeDeferred(std::move(name), sampleRate, channels, frames, std::move(whole), std::move(steps));
}

AudioClipPtr AudioClip::MakeDeferred(std::string name, int sampleRate, int channels, std::size_t frames,
                                     PcmRenderer render, PcmStepsMaker steps) {
  // A bad channel count makes the product 0 instead of casting a negative number to a huge one;
  // CheckLayout then rejects the count itself.
  const bool channelsOk = channels >= 1 && channels <= kMaxChannels;
  const std::uint64_t samples =
      channelsOk ? static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) : 0;
  if (!CheckLayout(name, sampleRate, channels, samples)) return nullptr;
  if (!render) {
    Log::Error("AudioClip -> \"{0}\" has no renderer", name);
    return nullptr;
  }
  auto* clip = new AudioClip(std::move(name), sampleRate, channels, frames, {}, std::move(render));
  clip->steps_ = std::move(steps);
  return AudioClipPtr(clip);
}

std::unique_ptr<AudioClip::PcmSteps> AudioClip::StepsToRun() const {
  // Tested before steps_, which stays set after the samples exist. The run works on its own copy
  // of the renderer, so the clip remains deferred until the result is adopted or samples() is
  // called.
  if (!render_) return nullptr;
  if (steps_) return steps_();
  // A clip made in one piece is one step.
  class Whole final : public PcmSteps {
   public:
    explicit Whole(PcmRenderer render) : render_(std::move(render)) {}
    bool Step() override {
      samples_ = render_();
      return true;
    }
    std::vector<std::int16_t> Take() override { return std::move(samples_); }

   private:
    PcmRenderer render_;
    std::vector<std::int16_t> samples_;
  };
  return std::make_unique<Whole>(render_);
}

const std::vector<std::int16_t>& AudioClip::samples() const {
  if (render_) {
    // A moved-from std::function has no guaranteed state, so render_ is emptied explicitly;
    // IsRendered() and Adopt() depend on it.
    PcmRenderer render = std::move(render_);
    render_ = nullptr;
    samples_ = render();
    FitRendered(samples_);
  }
  return samples_;
}

void AudioClip::FitRendered(std::vector<std::int16_t>& samples) const {
  // For 100 stereo frames 200 samples are wanted: 190 gain ten zeros, 210 lose their last ten.
  const std::size_t want = frames_ * static_cast<std::size_t>(channels_);
  if (samples.size() != want) {
    Log::Error("AudioClip -> \"{0}\" rendered {1} samples instead of {2}", name_, samples.size(), want);
    samples.resize(want, 0);
  }
}

AudioClip::Made AudioClip::MakeWith(const PcmRenderer& render) const {
  if (!render) return {};
  return MakeFrom(render());
}

AudioClip::Made AudioClip::MakeFrom(std::vector<std::int16_t> samples) const {
  Made made;
  made.samples = std::move(samples);
  // Checked again where it is adopted, which logs: a log line is no business of another thread.
  if (made.samples.size() == frames_ * static_cast<std::size_t>(channels_))
    made.wav = WavOf(sampleRate_, channels_, made.samples);
  return made;
}

void AudioClip::Adopt(Made made) const {
  // The samples were made in the meantime, so the late result is dropped and references already
  // handed out by samples() and Wav() stay valid.
  if (!render_) return;
  render_ = nullptr;
  samples_ = std::move(made.samples);
  FitRendered(samples_);
  // Empty WAV bytes mean the sample count was wrong, so the file is built from the fitted samples.
  wav_ = made.wav.empty() ? WavOf(sampleRate_, channels_, samples_) : std::move(made.wav);
}

const std::vector<std::uint8_t>& AudioClip::Wav() const {
  // Empty can only mean "not built yet", since even a clip without samples yields a 44-byte
  // header.
  if (wav_.empty()) wav_ = WavOf(sampleRate_, channels_, samples());
  return wav_;
}

std::vector<std::uint8_t> AudioClip::WavOf(int sampleRate, int channels,
                                           const std::vector<std::int16_t>& pcm) {
  // Fits 32 bits because CheckLayout capped the sample count, leaving room for the header too.
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
  // Sized once and written in place, not pushed a byte at a time: the music is millions of
  // samples, and a browser makes it on the thread that draws.
  std::vector<std::uint8_t> out(44 + static_cast<std::size_t>(dataBytes));
  LeWriter w(out.data());
  w.Tag("RIFF");
  // The RIFF size leaves out its own tag and size field, the first 8 of the 44 header bytes: 1000
  // mono samples give 2000 data bytes and 2036 here.
  w.U32(36 + dataBytes);
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);
  w.U16(1);  // integer PCM
  w.U16(static_cast<std::uint32_t>(channels));
  w.U32(static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: 44100 Hz stereo has 4-byte frames, so 176400.
  w.U32(static_cast<std::uint32_t>(sampleRate) * blockAlign);
  w.U16(blockAlign);
  w.U16(16);
  w.Tag("data");
  w.U32(dataBytes);
  for (std::int16_t s : pcm) w.U16(static_cast<std::uint16_t>(s));
  return out;
}

double AudioClip::ClampPitch(double pitch) {
  // std::clamp would let a NaN through, as every comparison with it is false.
  if (std::isnan(pitch)) return 1.0;
  return std::clamp(pitch, kMinPitch, kMaxPitch);
}

// Renders a deferred clip first. A low pitch lengthens the result up to eightfold, so FromPcm can
// still refuse it as too long and return null.
AudioClipPtr AudioClip::Resampled(double pitch) const {
  pitch = ClampPitch(pitch);
  const std::size_t inFrames = frames();
  const auto ch = static_cast<std::size_t>(channels_);
  const auto& in = samples();
  std::vector<std::int16_t> out;
  if (inFrames > 0) {
    // Output frame j reads the input at j * pitch; the last one still inside the input ends it.
    const auto outFrames =
        static_cast<std::size_t>(std::floor(static_cast<double>(inFrames - 1) / pitch)) + 1;
    out.resize(outFrames * ch);
    for (std::size_t j = 0; j < outFrames; ++j) {
      const double pos = static_cast<double>(j) * pitch;
      const auto i0 = std::min(static_cast<std::size_t>(pos), inFrames - 1);
      // On the last input frame both indices coincide, so nothing is read past the end.
      const std::size_t i1 = std::min(i0 + 1, inFrames - 1);
      const double frac = pos - static_cast<double>(i0);
      for (std::size_t c = 0; c < ch; ++c) {
        const double a = in[i0 * ch + c];
        const double b = in[i1 * ch + c];
        // The result lies between two 16-bit samples, so the narrowing cast cannot overflow.
        out[j * ch + c] = static_cast<std::int16_t>(std::lround(a + (b - a) * frac));
      }
    }
  }
  return FromPcm(name_, sampleRate_, channels_, std::move(out));
}

}  // namespace vorna
