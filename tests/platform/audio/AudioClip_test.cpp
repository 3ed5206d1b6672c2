/*
 * Builds audio clips from generated tones and plain buffers and checks what comes back: frame
 * counts, lengths, WAV bytes, resampled sound and errors. A clip either gets its samples at once
 * or gets a frame count and a maker that runs when the samples are first needed, and both kinds
 * must give the same sound. Pitch is checked by counting sign changes in the first channel, since
 * resampling must keep the number of cycles while the length changes. Where an error is expected,
 * a log capture opened beforehand counts the lines.
 */
#include "platform/audio/AudioClip.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/engine/Log.h"

namespace {

using vorna::AudioClip;
using vorna::AudioClipPtr;

// Samples are interleaved, frame by frame. Channel c peaks at 20000 - 5000 * c, so in a stereo
// tone the first channel reaches 20000 and the second 15000, with the same sign at the same
// moment.
std::vector<std::int16_t> Tone(std::size_t frames, int channels, double hz, int rate = 44100) {
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) {
      // Channels differ so an interleaving mistake shows.
      out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(std::lround(v * (20000 - 5000 * c)));
    }
  }
  return out;
}

// Sign changes of the first channel: twice the frequency times the length.
int SignChanges(const AudioClip& clip) {
  int n = 0;
  const auto& s = clip.samples();
  const auto ch = static_cast<std::size_t>(clip.channels());
  for (std::size_t i = 1; i < clip.frames(); ++i) {
    // Zero counts as not negative, so a crossing that lands on a zero sample is counted once: 5,
    // 0, -5 and -5, 0, 5 both give one change.
    if ((s[(i - 1) * ch] < 0) != (s[i * ch] < 0)) ++n;
  }
  return n;
}

TEST(AudioClip, LengthComesFromTheFrameCount) {
  // `samples` counts all channels together. In the six-channel case 72000 samples make 12000
  // frames, which at 48000 Hz last 0.25 seconds. No samples at all is still a valid clip, of
  // length zero.
  struct Case {
    int rate, channels;
    std::size_t samples, frames;
    double seconds;
  } cases[] = {
      {44100, 1, 44100, 44100, 1.0},          {44100, 2, 44100, 22050, 0.5}, {22050, 1, 11025, 11025, 0.5},
      {48000, 6, 48000 * 6 / 4, 12000, 0.25}, {8000, 1, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    AudioClipPtr clip = AudioClip::FromPcm("x", c.rate, c.channels, std::vector<std::int16_t>(c.samples));
    ASSERT_TRUE(clip) << c.rate << " " << c.channels;
    EXPECT_EQ(clip->frames(), c.frames);
    EXPECT_DOUBLE_EQ(clip->length(), c.seconds);
  }
}

TEST(AudioClip, UnusableLayoutsAreRefusedWithAnError) {
  struct Case {
    int rate, channels;
    std::size_t samples;
  } cases[] = {{0, 1, 10}, {-44100, 1, 10}, {44100, 0, 10}, {44100, -2, 10}, {44100, 9, 18}, {44100, 2, 3}};
  // Each case breaks one rule. The nine-channel one has 18 samples, two whole frames, so only the
  // channel count can be at fault; the last has 3 samples, which do not fill whole stereo frames.
  for (const Case& c : cases) {
    vorna::LogCapture cap;
    EXPECT_FALSE(AudioClip::FromPcm("Bad", c.rate, c.channels, std::vector<std::int16_t>(c.samples)))
        << c.rate << " " << c.channels << " " << c.samples;
    // Counted before the deferred attempt below, so the single error belongs to FromPcm.
    EXPECT_EQ(cap.Texts(vorna::LogLevel::Error).size(), 1u);
    // A deferred clip is given frames, so only a bad rate or channel count can be wrong there.
    if (c.samples % 2 == 0) {
      // Here the sample count is passed as a frame count. The stereo case with 3 samples is
      // skipped above because 3 frames of stereo would be a valid request.
      EXPECT_FALSE(AudioClip::Deferred("Bad", c.rate, c.channels, c.samples,
                                       [] { return std::vector<std::int16_t>{}; }))
          << c.rate << " " << c.channels;
    }
  }
}

// The WAV form is what SDL_mixer reads; SDL's own reader must see the same layout and samples.
TEST(AudioClip, WavInMemoryReadsBackThroughSdl) {
  for (int channels : {1, 2}) {
    AudioClipPtr clip = AudioClip::FromPcm("Tone", 22050, channels, Tone(1001, channels, 440, 22050));
    ASSERT_TRUE(clip);
    const auto& wav = clip->Wav();
    SDL_AudioSpec have{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // SDL reads straight from the clip's WAV bytes without copying them first, and the argument 1
    // makes it close the reader itself, even on failure. The decoded buffer belongs to SDL and
    // goes back through SDL_FreeWAV.
    ASSERT_NE(
        SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &have, &buf, &len),
        nullptr)
        << SDL_GetError();
    EXPECT_EQ(have.freq, 22050);
    EXPECT_EQ(have.channels, channels);
    EXPECT_EQ(have.format, AUDIO_S16LSB);
    // `len` is in bytes, two for each sample. This has to hold before the memcpy, which would
    // otherwise write past the end of `back`.
    ASSERT_EQ(len, clip->samples().size() * 2);
    std::vector<std::int16_t> back(clip->samples().size());
    std::memcpy(back.data(), buf, len);
    SDL_FreeWAV(buf);
    EXPECT_EQ(back, clip->samples());
  }
}

TEST(AudioClip, ResampledPlaysFasterOrSlower) {
  // One second at 441 Hz has 100 frames to a cycle, so frame 10, compared at the end of the loop,
  // is away from a zero crossing at each pitch tried.
  AudioClipPtr clip = AudioClip::FromPcm("Tone", 44100, 2, Tone(44100, 2, 441));
  ASSERT_TRUE(clip);
  const int baseChanges = SignChanges(*clip);
  struct Case {
    double pitch;
    std::size_t frames;
  } cases[] = {{1.0, 44100}, {2.0, 22050}, {0.5, 88199}, {1.5, 29400}};
  // The counts fit floor((n - 1) / pitch) + 1, which stops at the last source frame instead of
  // reading beyond it: 44099 / 0.5 + 1 is 88199, and 44099 / 1.5 + 1 rounds down to 29400.
  for (const Case& c : cases) {
    AudioClipPtr fast = clip->Resampled(c.pitch);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->name(), "Tone");
    EXPECT_EQ(fast->sampleRate(), 44100);
    EXPECT_EQ(fast->channels(), 2);
    EXPECT_EQ(fast->frames(), c.frames) << c.pitch;
    // Same number of cycles in a shorter or longer time: the tone's frequency scales with pitch.
    EXPECT_NEAR(SignChanges(*fast), baseChanges, 2) << c.pitch;
    // The second channel stays the second channel.
    EXPECT_GT(std::abs(fast->samples()[2 * 10]), std::abs(fast->samples()[2 * 10 + 1])) << c.pitch;
  }
}

TEST(AudioClip, PitchOutsideTheUsableRangeIsClamped) {
  // 8001 frames have 8000 steps between them, so both limits come out whole: an eighth of the
  // speed gives 64001 frames and eight times the speed 1001.
  AudioClipPtr clip = AudioClip::FromPcm("Tone", 44100, 1, Tone(8001, 1, 441));
  ASSERT_TRUE(clip);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double pitch;
    double used;
    std::size_t frames;
  } cases[] = {
      {0.0, AudioClip::kMinPitch, 64001},  {-3.0, AudioClip::kMinPitch, 64001},
      {-inf, AudioClip::kMinPitch, 64001}, {nan, 1.0, 8001},
      {1e12, AudioClip::kMaxPitch, 1001},  {inf, AudioClip::kMaxPitch, 1001},
  };
  for (const Case& c : cases) {
    // Infinities go to the nearer limit, but NaN has no nearer one and plays at normal speed. The
    // length and the resampled frames must follow the clamped pitch, not the one asked for.
    EXPECT_EQ(AudioClip::ClampPitch(c.pitch), c.used) << c.pitch;
    EXPECT_DOUBLE_EQ(clip->LengthAtPitch(c.pitch), clip->length() / c.used) << c.pitch;
    AudioClipPtr r = clip->Resampled(c.pitch);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frames(), c.frames) << c.pitch;
  }
}

TEST(AudioClip, EmptyClipResamplesToEmpty) {
  AudioClipPtr clip = AudioClip::FromPcm("Empty", 44100, 2, {});
  ASSERT_TRUE(clip);
  AudioClipPtr r = clip->Resampled(2.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frames(), 0u);
  // Just the WAV header, with no sample bytes after it.
  EXPECT_EQ(clip->Wav().size(), 44u);
}

TEST(AudioClip, DeferredClipKnowsItsLengthBeforeRendering) {
  int renders = 0;
  AudioClipPtr clip = AudioClip::Deferred("Later", 44100, 2, 4410, [&renders] {
    ++renders;
    return Tone(4410, 2, 100);
  });
  ASSERT_TRUE(clip);
  EXPECT_DOUBLE_EQ(clip->length(), 0.1);
  EXPECT_EQ(clip->frames(), 4410u);
  EXPECT_FALSE(clip->IsRendered());
  EXPECT_EQ(renders, 0);

  // Asking for the WAV form is what triggers the render: 44 header bytes plus 4410 frames of two
  // 16-bit channels, 17684 in all. The later samples() call must reuse that render, so the counter
  // stays at 1.
  EXPECT_EQ(clip->Wav().size(), 44u + 4410u * 4);
  EXPECT_EQ(clip->samples(), Tone(4410, 2, 100));
  EXPECT_TRUE(clip->IsRendered());
  EXPECT_EQ(renders, 1);
}

TEST(AudioClip, DeferredClipKeepsItsLengthWhenTheRendererMisjudgesIt) {
  // The clip promised 500 stereo frames, which is 1000 samples. The renderer gives none, too few
  // or too many, and the result is padded or cut so that a length already reported stays true.
  for (std::size_t given : {std::size_t{0}, std::size_t{100}, std::size_t{10000}}) {
    vorna::LogCapture cap;
    AudioClipPtr clip =
        AudioClip::Deferred("Odd", 1000, 2, 500, [given] { return std::vector<std::int16_t>(given, 7); });
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->samples().size(), 1000u) << given;
    EXPECT_EQ(clip->frames(), 500u);
    EXPECT_EQ(cap.Texts(vorna::LogLevel::Error).size(), 1u) << given;
    // What the renderer gave is kept as far as it goes; the rest is silence.
    EXPECT_EQ(clip->samples()[0], given > 0 ? 7 : 0);
    EXPECT_EQ(clip->samples()[999], given >= 1000 ? 7 : 0);
  }
}

// A tone made a tenth at a time, counting its steps.
class TenthsOfATone final : public AudioClip::PcmSteps {
 public:
  explicit TenthsOfATone(int* steps) : steps_(steps), all_(Tone(4410, 2, 100)) {}
  // Adds the next 882 of 8820 samples and returns true once the tone is complete. It must not be
  // called again after that, as it would copy from beyond the end of `all_`.
  bool Step() override {
    ++*steps_;
    const std::size_t piece = all_.size() / 10;
    made_.insert(made_.end(), all_.begin() + static_cast<std::ptrdiff_t>(made_.size()),
                 all_.begin() + static_cast<std::ptrdiff_t>(made_.size() + piece));
    return made_.size() == all_.size();
  }
  // Moves the samples out, so it is good for one call after the last step.
  std::vector<std::int16_t> Take() override { return std::move(made_); }

 private:
  // Not owned; the test's counter must outlive this object.
  int* steps_;
  std::vector<std::int16_t> all_;
  std::vector<std::int16_t> made_;
};

TEST(AudioClip, AClipMadeInStepsIsTheSameSoundWhicheverWayItIsMade) {
  int steps = 0;
  // Each call makes a fresh run, so the two clips below do not share progress, only the step
  // counter, which is reset between them.
  auto maker = [&steps] { return std::make_unique<TenthsOfATone>(&steps); };
  // On first need its steps run in a row.
  AudioClipPtr needed = AudioClip::DeferredInSteps("Steps", 44100, 2, 4410, maker);
  ASSERT_TRUE(needed);
  EXPECT_FALSE(needed->IsRendered());
  EXPECT_EQ(needed->samples(), Tone(4410, 2, 100));
  EXPECT_EQ(steps, 10);
  EXPECT_FALSE(needed->StepsToRun()) << "a made clip has nothing left to make";

  // Step by step on the caller's thread, handed back as a thread hands back what it made.
  steps = 0;
  AudioClipPtr stepped = AudioClip::DeferredInSteps("Steps", 44100, 2, 4410, maker);
  std::unique_ptr<AudioClip::PcmSteps> run = stepped->StepsToRun();
  ASSERT_TRUE(run);
  // Starts at 1 because the call that returns true ends the loop without being counted: nine
  // unfinished steps and the final one make 10.
  int calls = 1;
  while (!run->Step()) ++calls;
  EXPECT_EQ(calls, 10);
  EXPECT_FALSE(stepped->IsRendered()) << "steps touch nothing of the clip";
  // The steps fill only their own buffer. The clip counts as rendered once Adopt has taken what
  // MakeFrom built from it.
  stepped->Adopt(stepped->MakeFrom(run->Take()));
  EXPECT_TRUE(stepped->IsRendered());
  EXPECT_EQ(stepped->samples(), Tone(4410, 2, 100));
  EXPECT_EQ(stepped->Wav(), needed->Wav());

  // A clip made in one piece offers its whole render as a single step.
  AudioClipPtr whole = AudioClip::Deferred("Whole", 44100, 2, 4410, [] { return Tone(4410, 2, 100); });
  run = whole->StepsToRun();
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->Step());
  EXPECT_EQ(run->Take(), Tone(4410, 2, 100));

  vorna::LogCapture cap;
  EXPECT_FALSE(AudioClip::DeferredInSteps("None", 44100, 2, 10, nullptr));
  EXPECT_EQ(cap.Texts(vorna::LogLevel::Error).size(), 1u);
}

}  // namespace
