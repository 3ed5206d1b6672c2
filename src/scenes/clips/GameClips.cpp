#include "scenes/clips/GameClips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "scenes/clips/ClipSynth.h"
#include "scenes/clips/Wavetable.h"

namespace vorna {

namespace {

constexpr double kRate = ClipSynth::kSampleRate;

double Smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

// ---- The tune -------------------------------------------------------------------------------
// 100 beats a minute makes a beat exactly 26460 frames, so every note starts on a whole frame and
// twelve bars of four beats loop on a whole frame too.
constexpr std::size_t kBeatFrames = 26460;
constexpr int kBeatsPerBar = 4;
constexpr int kBars = 12;
constexpr double kBeatSeconds = static_cast<double>(kBeatFrames) / kRate;

struct Note {
  double beat;   // start, in beats from the top of the loop
  double beats;  // held for
  int midi;
};

// A four-bar round of chords, played three times: Cmaj7, Am7, Fmaj7, G6. Voiced close, in the
// middle of the keyboard, so the pad sits under the melody instead of fighting it.
constexpr std::array<std::array<int, 4>, 4> kChords{{
    {55, 60, 64, 71},
    {55, 60, 64, 69},
    {53, 57, 60, 64},
    {55, 59, 62, 64},
}};
constexpr std::array<int, 4> kBassRoots{36, 33, 41, 43};

// C major pentatonic only (C D E G A), so every note sits well over every chord.
constexpr int C5 = 72, D5 = 74, E5 = 76, G5 = 79, A5 = 81, C6 = 84, G4 = 67, A4 = 69;
constexpr Note kMelody[] = {
    // bars 1-4: the theme
    {0, 1, E5},
    {1, 0.5, G5},
    {1.5, 0.5, A5},
    {2, 1.5, G5},
    {4, 1, E5},
    {5, 0.5, D5},
    {5.5, 0.5, C5},
    {6, 2, D5},
    {8, 1, C5},
    {9, 1, A4},
    {10, 0.5, C5},
    {10.5, 0.5, D5},
    {11, 1, E5},
    {12, 2, D5},
    {15, 1, G4},
    // bars 5-8: the theme lifted
    {16, 1, G5},
    {17, 0.5, A5},
    {17.5, 0.5, C6},
    {18, 1, A5},
    {19, 1, G5},
    {20, 1.5, E5},
    {21.5, 0.5, G5},
    {22, 0.5, E5},
    {22.5, 0.5, D5},
    {23, 1, C5},
    {24, 1, A4},
    {25, 1, C5},
    {26, 1, D5},
    {27, 0.5, E5},
    {27.5, 0.5, G5},
    {28, 1.5, A5},
    {29.5, 0.5, G5},
    {30, 0.5, E5},
    {30.5, 1.5, D5},
    // bars 9-12: settling, leaving room before the loop comes round
    {32, 2, E5},
    {34, 1, D5},
    {35, 1, C5},
    {36, 2, A4},
    {38, 2, C5},
    {40, 1, G5},
    {41, 1, E5},
    {42, 1, D5},
    {43, 1, C5},
    {44, 3, D5},
};

std::size_t BeatFrame(double beat) {
  return static_cast<std::size_t>(std::lround(beat * kBeatFrames));
}

// A pad chord rings on this long after its own length.
constexpr double kPadRelease = 1.2;
std::size_t PadFrames(double seconds) {
  return ClipSynth::Frames(seconds + kPadRelease);
}

// A chord as a pad: two slightly detuned voices per note, spread left and right, swelling in and
// fading out slowly so one chord blends into the next. The notes share one envelope, which keeps
// the inner loop to table reads. Only the frames [from, to) of the chord's own span are added, so
// a long chord can be made in pieces; every frame depends only on its own time, so the pieces add
// up to the whole.
void AddPadChord(ClipSynth& out, std::size_t start, double seconds, const std::array<int, 4>& chord,
                 double gain, std::size_t from, std::size_t to) {
  static const Wavetable wave{1.0, 0.3, 0.12, 0.05};
  constexpr double kAttack = 0.7;
  constexpr double kDetuneCents = 5.0;
  constexpr int kVoices = 8;
  std::array<double, kVoices> hz{};
  std::array<double, kVoices> offset{};
  std::array<ClipSynth::Pan, kVoices> pan{};
  for (int v = 0; v < kVoices; ++v) {
    const int side = v % 2;
    hz[v] = ClipSynth::NoteHz(chord[v / 2]) * std::pow(2.0, (side ? kDetuneCents : -kDetuneCents) / 1200.0);
    offset[v] = 0.25 * side;
    pan[v] = ClipSynth::PanAt(side ? 0.6 : -0.6);
  }
  const std::size_t frames = std::min(to, PadFrames(seconds));
  for (std::size_t i = from; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double env = Smoothstep(t / kAttack);
    if (t > seconds) env *= 1.0 - Smoothstep((t - seconds) / kPadRelease);
    double left = 0.0;
    double right = 0.0;
    for (int v = 0; v < kVoices; ++v) {
      const double w = wave.At(hz[v] * t + offset[v]);
      left += w * pan[v].left;
      right += w * pan[v].right;
    }
    out.Add(start + i, 0, gain * env * left);
    out.Add(start + i, 1, gain * env * right);
  }
}

void AddBass(ClipSynth& out, std::size_t start, double seconds, int midi, double gain) {
  static const Wavetable wave{1.0, 0.35, 0.1};
  constexpr double kRelease = 0.2;
  const double hz = ClipSynth::NoteHz(midi);
  const ClipSynth::Pan centre = ClipSynth::PanAt(0.0);
  const std::size_t frames = ClipSynth::Frames(seconds + kRelease);
  const double fall = std::exp(-1.0 / (1.0 * kRate));
  double decay = 1.0;
  for (std::size_t i = 0; i < frames; ++i, decay *= fall) {
    const double t = static_cast<double>(i) / kRate;
    double env = Smoothstep(t / 0.02) * decay;
    if (t > seconds) env *= 1.0 - Smoothstep((t - seconds) / kRelease);
    out.AddPanned(start + i, gain * env * wave.At(hz * t), centre);
  }
}

// A soft electric-piano tone: phase modulation at the note's own frequency, bright at the strike
// and mellowing as it rings.
void AddKey(ClipSynth& out, std::size_t start, double seconds, int midi, double gain) {
  const Wavetable& sine = Wavetable::Sine();
  constexpr double kRelease = 0.3;
  const double hz = ClipSynth::NoteHz(midi);
  const std::size_t frames = ClipSynth::Frames(seconds + kRelease);
  // Exponential falls kept as running products: one multiply a sample instead of an exp.
  const double brightFall = std::exp(-1.0 / (0.25 * kRate));
  const double levelFall = std::exp(-1.0 / (0.8 * kRate));
  double bright = 1.0;
  double level = 1.0;
  for (std::size_t i = 0; i < frames; ++i, bright *= brightFall, level *= levelFall) {
    const double t = static_cast<double>(i) / kRate;
    const double index = 0.2 + 1.3 * bright;
    double env = Smoothstep(t / 0.006) * level;
    if (t > seconds) env *= 1.0 - Smoothstep((t - seconds) / kRelease);
    const double mod = index / (2.0 * std::numbers::pi) * sine.At(hz * t);
    out.Add(start + i, 0, gain * env * sine.At(hz * t + mod));
  }
}

// ---- One-shots ------------------------------------------------------------------------------

// A cheap noise source with a fixed seed, so the click is the same on every run.
class Lcg {
 public:
  double Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 0x5eed5eedULL;
};

// Silences the last few milliseconds so a one-shot never ends on a step.
void FadeTail(ClipSynth& out, double seconds) {
  const std::size_t n = std::min(ClipSynth::Frames(seconds), out.frames());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t f = out.frames() - n + i;
    const double keep = 1.0 - Smoothstep(static_cast<double>(i + 1) / static_cast<double>(n));
    for (int c = 0; c < out.channels(); ++c) out.Add(f, c, out.Sample(f, c) * (keep - 1.0));
  }
}

// The music is long (twelve bars of stereo): made in one go it takes a few hundred milliseconds of a
// browser's only thread. So it is made as a row of small pieces of work, each well under a
// millisecond or two, which a platform without threads spreads over frames; everywhere else runs
// them all in a row, so every platform makes the same samples.
class BgmSteps final : public AudioClip::PcmSteps {
 public:
  static constexpr std::size_t kRoundFrames = kBeatFrames * kBeatsPerBar * kChords.size();
  static constexpr std::size_t kFrames = kBeatFrames * kBeatsPerBar * kBars;
  static_assert(kFrames % kRoundFrames == 0);
  // Frames of a long loop over samples done in one step.
  static constexpr std::size_t kChunk = 32768;

  // The buffers take tens of megabytes: they are cleared a piece a step, before anything is added.
  explicit BgmSteps(double peak)
      : peak_(peak),
        bed_(kRoundFrames, 2, /*wrap=*/true, ClipSynth::ClearedLater{}),
        mix_(kFrames, 2, /*wrap=*/true, ClipSynth::ClearedLater{}),
        melody_(kFrames, 1, /*wrap=*/true, ClipSynth::ClearedLater{}) {}

  bool Step() override {
    switch (stage_) {
      case Stage::Clear:
        ClearStep();
        break;
      case Stage::Bed:
        BedStep();
        break;
      case Stage::Lay:
        LayStep();
        break;
      case Stage::Melody:
        MelodyStep();
        break;
      case Stage::Echoes:
        EchoStep();
        break;
      case Stage::Peak:
        PeakStep();
        break;
      case Stage::Pcm:
        PcmStep();
        break;
      case Stage::Done:
        break;
    }
    return stage_ == Stage::Done;
  }
  std::vector<std::int16_t> Take() override { return std::move(pcm_); }

  // The mix before it is scaled to 16 bits, for the tests' and tools' own rendering.
  ClipSynth Mix() && {
    while (stage_ < Stage::Peak) Step();
    return std::move(mix_);
  }

 private:
  enum class Stage { Clear, Bed, Lay, Melody, Echoes, Peak, Pcm, Done };

  void ClearStep() {
    constexpr std::size_t kSamples = 4 * kChunk;
    if (bed_.ClearSome(kSamples) && mix_.ClearSome(kSamples) && melody_.ClearSome(kSamples)) Next(Stage::Bed);
  }

  // Pad and bass repeat with the chord round, so one round is rendered (wrapping into itself, as
  // it does when the round follows itself) and laid down over the whole loop. A bar's pad comes in
  // pieces, then its bass.
  void BedStep() {
    const double barSeconds = kBeatSeconds * kBeatsPerBar;
    const std::size_t barStart = BeatFrame(static_cast<double>(index_ * kBeatsPerBar));
    const std::size_t padFrames = PadFrames(barSeconds);
    if (pos_ < padFrames) {
      AddPadChord(bed_, barStart, barSeconds, kChords[index_], 0.07, pos_, pos_ + kChunk);
      pos_ += kChunk;
      return;
    }
    // Root on one and three, the third beat a touch softer.
    AddBass(bed_, barStart, kBeatSeconds * 1.8, kBassRoots[index_], 0.33);
    AddBass(bed_, barStart + BeatFrame(2), kBeatSeconds * 1.8, kBassRoots[index_], 0.26);
    pos_ = 0;
    if (++index_ == kChords.size()) Next(Stage::Lay);
  }
  // Runs `piece(from, to)` over the next `chunk` of [0, total) and moves on; true once all is done.
  template <typename Piece>
  bool Through(std::size_t total, std::size_t chunk, Piece piece) {
    const std::size_t end = std::min(pos_ + chunk, total);
    piece(pos_, end);
    pos_ = end;
    return pos_ == total;
  }

  void LayStep() {
    const bool done = Through(kFrames, kChunk, [this](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        for (int c = 0; c < 2; ++c) mix_.Add(i, c, bed_.Sample(i % kRoundFrames, c));
      }
    });
    if (done) {
      bed_ = ClipSynth(0, 2, true);
      Next(Stage::Melody);
    }
  }
  // The melody goes through its own buffer so its echoes can be laid down afterwards.
  void MelodyStep() {
    const Note& n = kMelody[index_];
    AddKey(melody_, BeatFrame(n.beat), n.beats * kBeatSeconds, n.midi, 0.3);
    if (++index_ == std::size(kMelody)) Next(Stage::Echoes);
  }
  // Ping-pong echoes a dotted eighth apart, each about a third as loud as the one before.
  void EchoStep() {
    const bool done = Through(kFrames, kChunk, [this](std::size_t from, std::size_t to) {
      const std::size_t echoFrames = BeatFrame(0.75);
      const ClipSynth::Pan dryPan = ClipSynth::PanAt(0.15);
      const ClipSynth::Pan echoPan[2] = {ClipSynth::PanAt(0.5), ClipSynth::PanAt(-0.5)};
      for (std::size_t i = from; i < to; ++i) {
        const double dry = melody_.Sample(i, 0);
        if (dry == 0.0) continue;
        mix_.AddPanned(i, dry, dryPan);
        double wet = dry * 0.32;
        for (int k = 1; k <= 6; ++k, wet *= 0.35) mix_.AddPanned(i + k * echoFrames, wet, echoPan[k % 2]);
      }
    });
    if (done) {
      melody_ = ClipSynth(0, 1, true);
      Next(Stage::Peak);
    }
  }
  void PeakStep() {
    if (Through(kFrames * 2, 2 * kChunk, [this](std::size_t from, std::size_t to) {
          loudest_ = std::max(loudest_, mix_.Peak(from, to));
        })) {
      pcm_.assign(kFrames * 2, 0);
      Next(Stage::Pcm);
    }
  }
  void PcmStep() {
    if (Through(kFrames * 2, 2 * kChunk,
                [this](std::size_t from, std::size_t to) { mix_.ToPcm16(peak_, loudest_, from, to, pcm_); }))
      Next(Stage::Done);
  }
  void Next(Stage stage) {
    stage_ = stage;
    index_ = 0;
    pos_ = 0;
  }

  double peak_;
  ClipSynth bed_;
  ClipSynth mix_;
  ClipSynth melody_;
  Stage stage_ = Stage::Clear;
  std::size_t index_ = 0;  // bar or note
  std::size_t pos_ = 0;    // frame or sample
  double loudest_ = 0.0;
  std::vector<std::int16_t> pcm_;
};

ClipSynth BgmMix() {
  return BgmSteps(1.0).Mix();
}

constexpr std::size_t kBgmFrames = BgmSteps::kFrames;
constexpr double kClickSeconds = 0.060;
constexpr double kDestroySeconds = 0.70;
constexpr double kBgmPeak = 0.6;
constexpr double kClickPeak = 0.5;
constexpr double kDestroyPeak = 0.8;

ClipSynth ClickMix() {
  ClipSynth out(ClipSynth::Frames(kClickSeconds), 1, /*wrap=*/false);
  const Wavetable& sine = Wavetable::Sine();
  Lcg noise;
  double lowpassed = 0.0;
  double phase = 0.0;
  for (std::size_t i = 0; i < out.frames(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A wooden tick: a pitch that falls fast, a low knock under it, and a breath of filtered noise
    // at the very start.
    const double hz = 700.0 + 700.0 * std::exp(-t / 0.005);
    phase += hz / kRate;
    const double tick = sine.At(phase) * Smoothstep(t / 0.001) * std::exp(-t / 0.010);
    const double knock = 0.4 * sine.At(320.0 * t) * Smoothstep(t / 0.002) * std::exp(-t / 0.018);
    lowpassed += 0.25 * (noise.Next() - lowpassed);
    const double breath = 0.3 * lowpassed * Smoothstep(t / 0.0003) * std::exp(-t / 0.002);
    out.Add(i, 0, tick + knock + breath);
  }
  FadeTail(out, 0.005);
  return out;
}

ClipSynth DestroyMix() {
  ClipSynth out(ClipSynth::Frames(kDestroySeconds), 1, /*wrap=*/false);
  const Wavetable& sine = Wavetable::Sine();
  // A quick rising arpeggio of bells, C6 E6 G6 C7, each a little louder than the last.
  struct Bell {
    double at;
    int midi;
    double gain;
  };
  constexpr Bell kBells[] = {{0.000, 84, 0.6}, {0.045, 88, 0.7}, {0.090, 91, 0.8}, {0.135, 96, 1.0}};
  // Partials of a small bell: ratio, level, decay in seconds. The upper ones shimmer and die first.
  struct Partial {
    double ratio, level, decay;
  };
  constexpr Partial kPartials[] = {
      {1.0, 1.0, 0.22}, {2.0, 0.35, 0.14}, {3.01, 0.15, 0.08}, {4.17, 0.08, 0.05}};
  for (const Bell& b : kBells) {
    const std::size_t start = ClipSynth::Frames(b.at);
    const double hz = ClipSynth::NoteHz(b.midi);
    for (std::size_t i = 0; start + i < out.frames(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double v = 0.0;
      for (const Partial& p : kPartials) v += p.level * std::exp(-t / p.decay) * sine.At(hz * p.ratio * t);
      out.Add(start + i, 0, b.gain * Smoothstep(t / 0.002) * v);
    }
  }
  FadeTail(out, 0.030);
  return out;
}

}  // namespace

AudioClipPtr GameClips::RenderBgm() {
  return BgmMix().ToClip(kBgmName, kBgmPeak);
}
AudioClipPtr GameClips::RenderButtonClick() {
  return ClickMix().ToClip(kButtonClickName, kClickPeak);
}
AudioClipPtr GameClips::RenderDestroy() {
  return DestroyMix().ToClip(kDestroyName, kDestroyPeak);
}

AudioClipPtr GameClips::DeferredBgm() {
  return AudioClip::DeferredInSteps(kBgmName, ClipSynth::kSampleRate, 2, kBgmFrames,
                                    [] { return std::make_unique<BgmSteps>(kBgmPeak); });
}

AudioClipPtr GameClips::Bgm() {
  static const AudioClipPtr clip = DeferredBgm();
  return clip;
}

AudioClipPtr GameClips::ButtonClick() {
  static const AudioClipPtr clip =
      AudioClip::Deferred(kButtonClickName, ClipSynth::kSampleRate, 1, ClipSynth::Frames(kClickSeconds),
                          [] { return ClickMix().ToPcm16(kClickPeak); });
  return clip;
}

AudioClipPtr GameClips::Destroy() {
  static const AudioClipPtr clip =
      AudioClip::Deferred(kDestroyName, ClipSynth::kSampleRate, 1, ClipSynth::Frames(kDestroySeconds),
                          [] { return DestroyMix().ToPcm16(kDestroyPeak); });
  return clip;
}

std::vector<AudioClipPtr> GameClips::All() {
  return {Bgm(), ButtonClick(), Destroy()};
}

}  // namespace vorna
