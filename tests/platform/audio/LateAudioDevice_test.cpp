/*
 * Follows a device that begins on silent books and moves to the one its opener returns when Open
 * is called. Looping music started early must carry on there, while early effects are dropped.
 * Callers hold ids given out by the outer device, so these must keep reaching the music after the
 * move and must never be confused with the inner device's own numbers. If the opener returns
 * nothing, the books simply go on.
 */
#include "platform/audio/LateAudioDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/NullAudioDevice.h"

namespace {

using vorna::AudioChannel;
using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::AudioPlayRequest;
using vorna::LateAudioDevice;
using vorna::NullAudioDevice;

AudioClipPtr MakeClip(const char* name, double seconds) {
  return AudioClip::FromPcm(name, 1000, 1,
                            std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 1000), 100));
}

// The "real" device is a book-keeping one, so the test sees what reached it.
struct Opened {
  // Null until the opener runs. The late device owns what this points to, so it may be used only
  // while that device lives.
  NullAudioDevice* real = nullptr;
  int opens = 0;
  // The returned function captures `this`, so the Opened object must stay where it is and outlive
  // the device that may call it.
  LateAudioDevice::Opener Opener() {
    return [this] {
      ++opens;
      auto device = std::make_unique<NullAudioDevice>();
      real = device.get();
      return device;
    };
  }
};

TEST(LateAudioDevice, TheMusicOnAtTheOpeningGoesOnOnTheRealDeviceUnderTheSameId) {
  Opened opened;
  LateAudioDevice late(opened.Opener());
  const AudioClipPtr music = MakeClip("BGM", 30), click = MakeClip("Click", 0.1);
  const auto tune = late.Play(music, AudioPlayRequest{0.8f, 1.0f, true}, AudioChannel::Music);
  const auto tap = late.Play(click, {}, AudioChannel::Effect);
  ASSERT_NE(tune, 0u);
  ASSERT_NE(tap, 0u);
  EXPECT_FALSE(late.IsMixing());
  EXPECT_EQ(late.CurrentMusic(), music);
  EXPECT_EQ(opened.opens, 0) << "nothing is opened before it is asked";

  // The second call must do nothing: opening again would run the opener twice and start the music
  // anew.
  late.Open();
  late.Open();
  ASSERT_EQ(opened.opens, 1);
  ASSERT_EQ(opened.real->History().size(), 1u)
      << "the music goes on; the effect of those first moments is let go";
  EXPECT_EQ(opened.real->History()[0].clip, music);
  EXPECT_FLOAT_EQ(opened.real->History()[0].request.volume, 0.8f);
  EXPECT_TRUE(opened.real->History()[0].request.loop);
  EXPECT_TRUE(late.IsPlaying(tune));
  EXPECT_FALSE(late.IsPlaying(tap));
  EXPECT_EQ(late.CurrentMusic(), music);

  // The id the game kept from before the opening still reaches the voice.
  late.SetVolume(tune, 0.25f);
  EXPECT_FLOAT_EQ(opened.real->Playing()[0].request.volume, 0.25f);
  late.Stop(tune);
  EXPECT_FALSE(late.IsPlaying(tune));
  EXPECT_FALSE(opened.real->IsMusicPlaying());
}

TEST(LateAudioDevice, AnIdFromBeforeTheOpeningNeverControlsALaterVoice) {
  Opened opened;
  LateAudioDevice late(opened.Opener());
  const AudioClipPtr click = MakeClip("Click", 5);
  late.Play(click, {}, AudioChannel::Effect);
  const auto old = late.Play(click, {}, AudioChannel::Effect);
  late.Open();
  // The real device numbers its voices from 1 as the silent one did: the ids inside collide.
  const auto first = late.Play(click, {}, AudioChannel::Effect);
  const auto second = late.Play(click, {}, AudioChannel::Effect);
  EXPECT_NE(first, old);
  EXPECT_NE(second, old);
  // Were the old id passed on as a bare inner number, these two calls would stop or mute one of
  // the new clicks.
  late.Stop(old);
  late.SetVolume(old, 0.0f);
  EXPECT_TRUE(late.IsPlaying(first));
  EXPECT_TRUE(late.IsPlaying(second));
  ASSERT_EQ(opened.real->Playing().size(), 2u);
  for (const auto& v : opened.real->Playing()) EXPECT_FLOAT_EQ(v.request.volume, 1.0f);

  // Ended voices are forgotten as the loop goes on.
  for (int i = 0; i < 400; ++i) late.Update(1.0 / 60.0);
  // 400 updates at 60 a second are about 6.7 seconds, past the click's 5.
  EXPECT_FALSE(late.IsPlaying(first));
}

TEST(LateAudioDevice, WithoutASoundCardTheGameGoesOnSilentWithItsMusicOn) {
  int opens = 0;
  LateAudioDevice late([&opens] {
    ++opens;
    return std::unique_ptr<vorna::AudioDevice>();
  });
  const AudioClipPtr music = MakeClip("BGM", 30);
  const auto tune = late.Play(music, AudioPlayRequest{1.0f, 1.0f, true}, AudioChannel::Music);
  late.Open();
  EXPECT_EQ(opens, 1);
  // Open here means the attempt has been made, not that it succeeded; IsMixing tells the two
  // apart.
  EXPECT_TRUE(late.IsOpen());
  EXPECT_FALSE(late.IsMixing());
  EXPECT_TRUE(late.IsPlaying(tune));
  EXPECT_EQ(late.CurrentMusic(), music);
  late.StopMusic();
  EXPECT_FALSE(late.IsMusicPlaying());
}

}  // namespace
