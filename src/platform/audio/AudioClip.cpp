#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

std::atomic<std::uint64_t> nextClipId{1};

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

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
    PcmRenderer render = std::move(render_);
    render_ = nullptr;
    samples_ = render();
    FitRendered(samples_);
  }
  return samples_;
}

void AudioClip::FitRendered(std::vector<std::int16_t>& samples) const {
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
  if (!render_) return;
  render_ = nullptr;
  samples_ = std::move(made.samples);
  FitRendered(samples_);
  wav_ = made.wav.empty() ? WavOf(sampleRate_, channels_, samples_) : std::move(made.wav);
}

const std::vector<std::uint8_t>& AudioClip::Wav() const {
  if (wav_.empty()) wav_ = WavOf(sampleRate_, channels_, samples());
  return wav_;
}

std::vector<std::uint8_t> AudioClip::WavOf(int sampleRate, int channels,
                                           const std::vector<std::int16_t>& pcm) {
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  PutU32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, 1);  // integer PCM
  PutU16(out, static_cast<std::uint32_t>(channels));
  PutU32(out, static_cast<std::uint32_t>(sampleRate));
  PutU32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
  PutU16(out, blockAlign);
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataBytes);
  // Written in place, not pushed a byte at a time: the music is millions of samples, and a browser
  // makes it on the thread that draws.
  const std::size_t head = out.size();
  out.resize(head + dataBytes);
  std::uint8_t* at = out.data() + head;
  for (std::int16_t s : pcm) {
    const auto u = static_cast<std::uint16_t>(s);
    *at++ = static_cast<std::uint8_t>(u & 0xFFu);
    *at++ = static_cast<std::uint8_t>(u >> 8);
  }
  return out;
}

double AudioClip::ClampPitch(double pitch) {
  if (std::isnan(pitch)) return 1.0;
  return std::clamp(pitch, kMinPitch, kMaxPitch);
}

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
      const std::size_t i1 = std::min(i0 + 1, inFrames - 1);
      const double frac = pos - static_cast<double>(i0);
      for (std::size_t c = 0; c < ch; ++c) {
        const double a = in[i0 * ch + c];
        const double b = in[i1 * ch + c];
        out[j * ch + c] = static_cast<std::int16_t>(std::lround(a + (b - a) * frac));
      }
    }
  }
  return FromPcm(name_, sampleRate_, channels_, std::move(out));
}

}  // namespace vorna
