/*
 * Runs audio sources against a device that makes no sound but keeps the books, moving its time
 * forward by hand in fixed steps. A source holds a clip, its settings and the id of the voice it
 * started; the tests follow that id into the device to see what was asked for and whether it still
 * sounds. The device also keeps a history of starts, which shows sounds that have already ended.
 * In each test the device is declared before the sources, so it outlives them, since a source
 * stops its voice when it is destroyed.
 */
#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

#include "platform/audio/NullAudioDevice.h"

namespace {

using vorna::AudioChannel;
using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::AudioSource;
using vorna::NullAudioDevice;

// Lengths and steps that are exact in binary, so "ends after its length" means an exact frame.
constexpr double kStep = 1.0 / 64.0;

// At 1024 Hz half a second is exactly 512 frames, or 32 steps of 1/64 second. Lengths that do not
// fit are cut down: 0.01 seconds becomes 10 frames.
AudioClipPtr Clip(const char* name, double seconds, int rate = 1024) {
  return AudioClip::FromPcm(name, rate, 1,
                            std::vector<std::int16_t>(static_cast<std::size_t>(seconds * rate), 100));
}

// Steps the device until the voice stops; the number of steps taken, or -1 if it never did.
int StepsUntilSilent(NullAudioDevice& dev, vorna::AudioVoiceId voice, int limit = 4000) {
  // Counting from 1 makes the result the number of updates done, including the one that ended the
  // voice. The default limit covers 62.5 seconds, far more than the clips here last, so -1 means a
  // loop.
  for (int i = 1; i <= limit; ++i) {
    dev.Update(kStep);
    if (!dev.IsPlaying(voice)) return i;
  }
  return -1;
}

TEST(NullAudioDevice, AVoiceEndsAfterItsLengthAtItsPitch) {
  AudioClipPtr half = Clip("Half", 0.5);
  struct Case {
    float pitch;
    bool loop;
    AudioChannel channel;
    int steps;
  } cases[] = {
      {1.0f, false, AudioChannel::Effect, 32},
      {2.0f, false, AudioChannel::Effect, 16},
      {0.5f, false, AudioChannel::Effect, 64},
      {0.0f, false, AudioChannel::Effect, 256},  // clamped to an eighth of the speed
      {1.0f, true, AudioChannel::Effect, -1},
      {2.0f, false, AudioChannel::Music, 32},  // music has no pitch
      {1.0f, true, AudioChannel::Music, -1},
  };
  // The clip takes 32 steps at normal speed, so the expected count is 32 divided by the pitch in
  // use: 16 at double speed and 256 at an eighth.
  for (const Case& c : cases) {
    NullAudioDevice dev;
    const auto voice = dev.Play(half, {1.0f, c.pitch, c.loop}, c.channel);
    ASSERT_NE(voice, 0u);
    EXPECT_EQ(StepsUntilSilent(dev, voice), c.steps) << c.pitch << " " << c.loop;
    // By now a voice that does not loop has ended, so music is still on just in the looping music
    // case.
    EXPECT_EQ(dev.IsMusicPlaying(), c.channel == AudioChannel::Music && c.loop);
  }
}

TEST(NullAudioDevice, AHistoryOfManyGamesKeepsTheNewestStartsOnly) {
  NullAudioDevice dev;
  AudioClipPtr click = Clip("Click", 0.01);
  const std::size_t kept = NullAudioDevice::kHistoryKept;
  std::size_t longest = 0;
  vorna::AudioVoiceId last = 0;
  // Five times the kept amount forces the history to be trimmed along the way. Each click is 10
  // frames, shorter than one step, so voices do not pile up.
  for (std::size_t i = 0; i < 5 * kept; ++i) {
    // Every other start has volume 0 and must still be recorded like the rest.
    last = dev.Play(click, {static_cast<float>(i % 2), 1.0f, false}, AudioChannel::Effect);
    dev.Update(kStep);
    longest = std::max(longest, dev.History().size());
    // Trimming may never drop one of the newest `kept` starts. The history may grow to twice that
    // size in between, so old entries can be removed in batches.
    ASSERT_GE(dev.History().size(), std::min(i + 1, kept));
  }
  EXPECT_LE(longest, 2 * kept);
  EXPECT_EQ(dev.History().back().id, last);
  // In order, with nothing missing between the oldest kept and the newest.
  for (std::size_t i = 1; i < dev.History().size(); ++i)
    ASSERT_EQ(dev.History()[i].id, dev.History()[i - 1].id + 1);
}

TEST(NullAudioDevice, KeepsEveryStartInHistoryAfterItEnds) {
  NullAudioDevice dev;
  AudioClipPtr a = Clip("A", 0.25);
  AudioClipPtr b = Clip("B", 1.0);
  dev.Play(a, {0.5f, 1.0f, false}, AudioChannel::Effect);
  dev.Play(b, {1.0f, 1.0f, true}, AudioChannel::Music);
  // A missing clip gives voice 0 and leaves no entry, which is why the history below holds two
  // starts.
  EXPECT_EQ(dev.Play(nullptr, {}, AudioChannel::Effect), 0u);
  // 32 steps are half a second: A, a quarter of a second long, has ended, while B loops on.
  for (int i = 0; i < 32; ++i) dev.Update(kStep);

  ASSERT_EQ(dev.History().size(), 2u);
  EXPECT_EQ(dev.History()[0].clip, a);
  EXPECT_EQ(dev.History()[0].request.volume, 0.5f);
  EXPECT_EQ(dev.History()[1].channel, AudioChannel::Music);
  ASSERT_EQ(dev.Playing().size(), 1u);
  EXPECT_EQ(dev.Playing()[0].clip, b);
  EXPECT_EQ(dev.PlayingCount("A"), 0);
  EXPECT_EQ(dev.PlayingCount("B"), 1);
  EXPECT_EQ(dev.CurrentMusic(), b);
}

TEST(AudioSource, PlaysItsClipWithItsSettings) {
  NullAudioDevice dev;
  AudioClipPtr clip = Clip("Click", 0.5);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float volume, expectVolume, pitch;
    bool loop;
  } cases[] = {{0.4f, 0.4f, 1.5f, true},
               {1.7f, 1.0f, 1.0f, false},
               {-0.2f, 0.0f, 0.5f, false},
               {nan, 0.0f, 1.0f, false}};
  // Volume is held between 0 and 1, and NaN becomes silence rather than full volume. Pitch and
  // loop must arrive unchanged.
  for (const Case& c : cases) {
    AudioSource src(&dev);
    src.SetClip(clip);
    src.SetVolume(c.volume);
    src.SetPitch(c.pitch);
    src.SetLoop(c.loop);
    src.Play();
    ASSERT_TRUE(src.IsPlaying());
    const NullAudioDevice::Voice* v = dev.Find(src.voice());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->clip, clip);
    EXPECT_EQ(v->request.volume, c.expectVolume) << c.volume;
    EXPECT_EQ(v->request.pitch, c.pitch);
    EXPECT_EQ(v->request.loop, c.loop);
    EXPECT_EQ(v->channel, AudioChannel::Effect);
  }
}

TEST(AudioSource, PlayingAgainRestartsFromTheBeginning) {
  NullAudioDevice dev;
  AudioSource src(&dev);
  src.SetClip(Clip("Click", 0.5));
  src.Play();
  // 20 of the 32 steps pass, leaving 12. A restart that merely let the old voice go on would end
  // after those 12, and one that did not stop it would leave two voices playing.
  for (int i = 0; i < 20; ++i) dev.Update(kStep);
  src.Play();
  ASSERT_EQ(dev.Playing().size(), 1u);
  EXPECT_EQ(dev.Playing()[0].elapsed, 0.0);
  EXPECT_EQ(dev.History().size(), 2u);
  // The restarted sound runs its whole length again.
  EXPECT_EQ(StepsUntilSilent(dev, src.voice()), 32);
}

TEST(AudioSource, StopsWhenItGoesAwayOrChangesClip) {
  NullAudioDevice dev;
  AudioClipPtr a = Clip("A", 0.5);
  {
    // The sound loops, so it would never end by itself; only the source's destruction at the end
    // of this block can silence it.
    AudioSource src(&dev);
    src.SetClip(a);
    src.SetLoop(true);
    src.Play();
    ASSERT_EQ(dev.Playing().size(), 1u);
  }
  EXPECT_TRUE(dev.Playing().empty());

  AudioSource src(&dev);
  src.SetClip(a);
  src.Play();
  src.SetClip(a);  // the same clip keeps playing
  EXPECT_TRUE(src.IsPlaying());
  src.SetClip(Clip("B", 0.5));
  EXPECT_FALSE(src.IsPlaying());
  EXPECT_TRUE(dev.Playing().empty());
}

TEST(AudioSource, VolumeChangesReachTheSoundPlaying) {
  NullAudioDevice dev;
  AudioSource src(&dev, AudioChannel::Music);
  src.SetClip(Clip("BGM", 1.0));
  src.SetLoop(true);
  src.Play();
  // Set after Play, so it has to reach the voice already running and not just wait for the next
  // start.
  src.SetVolume(0.3f);
  ASSERT_NE(dev.Find(src.voice()), nullptr);
  EXPECT_EQ(dev.Find(src.voice())->request.volume, 0.3f);
}

TEST(AudioSource, MusicSourcesShareTheOneStream) {
  NullAudioDevice dev;
  AudioSource first(&dev, AudioChannel::Music);
  AudioSource second(&dev, AudioChannel::Music);
  AudioClipPtr a = Clip("A", 1.0);
  AudioClipPtr b = Clip("B", 1.0);
  first.SetClip(a);
  first.SetLoop(true);
  first.Play();
  second.SetClip(b);
  second.SetLoop(true);
  second.Play();
  // Nothing was called on `first` since it started, so its answer has to come from the device,
  // which gave the one music stream to `second`.
  EXPECT_FALSE(first.IsPlaying());
  EXPECT_TRUE(second.IsPlaying());
  EXPECT_EQ(dev.CurrentMusic(), b);
  // The replaced source's stop must not silence the music that replaced it.
  first.Stop();
  EXPECT_EQ(dev.CurrentMusic(), b);
  dev.StopMusic();
  EXPECT_FALSE(dev.IsMusicPlaying());
  EXPECT_FALSE(second.IsPlaying());
}

TEST(AudioSource, ACopyTakesTheSettingsButNotTheSound) {
  NullAudioDevice dev;
  AudioSource src(&dev);
  AudioClipPtr clip = Clip("Click", 0.5);
  src.SetClip(clip);
  src.SetVolume(0.25f);
  src.SetLoop(true);
  src.Play();
  // Clone returns a base pointer, hence the cast. If the copy took over the voice id as well,
  // destroying it would stop the original's sound.
  auto copy = src.Clone();
  auto* dup = dynamic_cast<AudioSource*>(copy.get());
  ASSERT_NE(dup, nullptr);
  EXPECT_FALSE(dup->IsPlaying());
  EXPECT_EQ(dup->clip(), clip);
  EXPECT_EQ(dup->volume(), 0.25f);
  EXPECT_TRUE(dup->loop());
  copy.reset();  // dropping the copy leaves the original sounding
  EXPECT_TRUE(src.IsPlaying());
}

TEST(AudioSource, WithoutADeviceOrAClipNothingPlays) {
  NullAudioDevice dev;
  AudioSource noClip(&dev);
  noClip.Play();
  EXPECT_FALSE(noClip.IsPlaying());
  EXPECT_TRUE(dev.History().empty());

  // With no device behind it, each setter and Play must still be harmless to call.
  AudioSource noDevice;
  noDevice.SetClip(Clip("Click", 0.5));
  noDevice.SetVolume(0.5f);
  noDevice.Play();
  EXPECT_FALSE(noDevice.IsPlaying());
}

}  // namespace
