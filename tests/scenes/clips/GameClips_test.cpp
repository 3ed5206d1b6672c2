#include "scenes/clips/GameClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::GameClips;

struct ClipCase {
  const char* name;
  std::function<AudioClipPtr()> shared;
  std::function<AudioClipPtr()> fresh;
  int channels;
  double minSeconds, maxSeconds;
};

const ClipCase kClips[] = {
    {"BGM", GameClips::Bgm, GameClips::RenderBgm, 2, 20.0, 40.0},
    {"Button_Click", GameClips::ButtonClick, GameClips::RenderButtonClick, 1, 0.04, 0.08},
    {"Destroy", GameClips::Destroy, GameClips::RenderDestroy, 1, 0.5, 0.8},
};

std::int16_t At(const AudioClip& clip, std::size_t frame, int channel) {
  return clip
      .samples()[frame * static_cast<std::size_t>(clip.channels()) + static_cast<std::size_t>(channel)];
}

TEST(GameClips, EachClipHasItsNameLayoutAndLength) {
  for (const ClipCase& c : kClips) {
    AudioClipPtr clip = c.shared();
    ASSERT_TRUE(clip) << c.name;
    EXPECT_EQ(clip->name(), c.name);
    EXPECT_EQ(clip->sampleRate(), 44100) << c.name;
    EXPECT_EQ(clip->channels(), c.channels) << c.name;
    EXPECT_GE(clip->length(), c.minSeconds) << c.name;
    EXPECT_LE(clip->length(), c.maxSeconds) << c.name;
  }
  const auto all = GameClips::All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], GameClips::Bgm());
  EXPECT_EQ(all[1], GameClips::ButtonClick());
  EXPECT_EQ(all[2], GameClips::Destroy());
}

TEST(GameClips, EveryRenderGivesTheSameSamples) {
  for (const ClipCase& c : kClips) {
    AudioClipPtr a = c.fresh();
    AudioClipPtr b = c.fresh();
    ASSERT_TRUE(a && b) << c.name;
    EXPECT_EQ(a->samples(), b->samples()) << c.name;
    // The shared clip, rendered on demand, is the same sound and stated its length truly.
    AudioClipPtr shared = c.shared();
    EXPECT_EQ(shared->frames(), a->frames()) << c.name;
    EXPECT_EQ(shared->samples(), a->samples()) << c.name;
  }
}

TEST(GameClips, LevelsAreFullButNeverClip) {
  for (const ClipCase& c : kClips) {
    AudioClipPtr clip = c.shared();
    int peak = 0;
    for (std::int16_t s : clip->samples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GE(peak, 0.3 * 32767) << c.name;
    EXPECT_LE(peak, 0.95 * 32767) << c.name;
  }
}

// A one-shot that starts or stops on a non-zero sample is heard as a pop.
TEST(GameClips, OneShotsStartAndEndInSilence) {
  for (AudioClipPtr clip : {GameClips::ButtonClick(), GameClips::Destroy()}) {
    EXPECT_EQ(At(*clip, 0, 0), 0) << clip->name();
    EXPECT_EQ(At(*clip, clip->frames() - 1, 0), 0) << clip->name();
    int early = 0;
    for (std::size_t i = 0; i < 4; ++i) early = std::max(early, std::abs(static_cast<int>(At(*clip, i, 0))));
    EXPECT_LT(early, 2000) << clip->name();
  }
}

// The music loops forever: the step from its last frame back to its first must be no bigger than
// the steps inside it, or every loop clicks.
TEST(GameClips, MusicLoopsWithoutASeam) {
  AudioClipPtr bgm = GameClips::Bgm();
  const std::size_t n = bgm->frames();
  for (int ch = 0; ch < bgm->channels(); ++ch) {
    std::vector<int> steps;
    steps.reserve(n);
    for (std::size_t i = 1; i < n; ++i) steps.push_back(std::abs(At(*bgm, i, ch) - At(*bgm, i - 1, ch)));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    const int typical = steps[steps.size() * 99 / 100];
    const int seam = std::abs(At(*bgm, 0, ch) - At(*bgm, n - 1, ch));
    EXPECT_LE(seam, typical) << "channel " << ch;
    // Nor is the tune quiet at the loop point: the seam is hidden in music, not in silence.
    EXPECT_GT(std::abs(At(*bgm, 0, ch)) + std::abs(At(*bgm, n - 1, ch)), 100) << "channel " << ch;
  }
}

// Music all the way through: no second of the loop drops out, and the two sides differ (the pad
// is spread wide, the echoes go left and right).
TEST(GameClips, MusicFillsTheWholeLoopInStereo) {
  AudioClipPtr bgm = GameClips::Bgm();
  const std::size_t second = 44100;
  double total = 0;
  std::vector<double> windows;
  for (std::size_t start = 0; start + second <= bgm->frames(); start += second) {
    double sum = 0;
    for (std::size_t i = start; i < start + second; ++i) {
      const double l = At(*bgm, i, 0);
      sum += l * l;
    }
    windows.push_back(std::sqrt(sum / second));
    total += sum;
  }
  const double rms = std::sqrt(total / (windows.size() * second));
  for (std::size_t w = 0; w < windows.size(); ++w) EXPECT_GT(windows[w], 0.3 * rms) << "second " << w;

  double diff = 0;
  for (std::size_t i = 0; i < bgm->frames(); ++i) diff += std::abs(At(*bgm, i, 0) - At(*bgm, i, 1));
  EXPECT_GT(diff / bgm->frames(), 0.05 * rms);
}

// The music is long enough that a thread-less platform makes it over many frames: its steps are
// many, and what they add up to is exactly the whole render.
TEST(GameClips, TheMusicComesInManySmallStepsThatAddUpToTheWholeRender) {
  AudioClipPtr clip = GameClips::DeferredBgm();
  ASSERT_TRUE(clip);
  ASSERT_FALSE(clip->IsRendered());
  std::unique_ptr<AudioClip::PcmSteps> steps = clip->StepsToRun();
  ASSERT_TRUE(steps);
  int count = 1;
  while (!steps->Step()) ++count;
  // Twelve bars of stereo at 44.1 kHz: a hundred steps or more keep each one to a small share.
  EXPECT_GE(count, 100);
  EXPECT_EQ(steps->Take(), GameClips::RenderBgm()->samples());
}

}  // namespace
