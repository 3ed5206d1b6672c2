#include "platform/audio/LateOpeningAudioDevice.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"

#include <memory>
#include <vector>

namespace {

using vorna::AudioChannel;
using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::AudioDevice;
using vorna::LateOpeningAudioDevice;
using vorna::NullAudioDevice;

// Stands in for the sound card: it keeps the books and says it mixes.
class MixingBooks : public NullAudioDevice {
 public:
  bool IsMixing() const override { return mixing; }
  void Prepare(const AudioClipPtr& clip) override { prepared.push_back(clip); }
  bool mixing = true;
  std::vector<AudioClipPtr> prepared;
};

AudioClipPtr SilentClip(const char* name, double seconds) {
  return AudioClip::FromPcm(name, 1000, 1,
                            std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 1000)));
}

struct LateRig {
  int opens = 0;
  MixingBooks* card = nullptr;
  bool cardMixes = true;
  LateOpeningAudioDevice device{[this] {
                                  ++opens;
                                  auto d = std::make_unique<MixingBooks>();
                                  d->mixing = cardMixes;
                                  card = d.get();
                                  return std::unique_ptr<AudioDevice>(std::move(d));
                                },
                                1};
};

TEST(LateOpeningAudioDevice, OpensAfterTheFirstFrameAndTheMusicStartedBeforeGoesOnThere) {
  LateRig rig;
  AudioClipPtr bgm = SilentClip("BGM", 10), click = SilentClip("Click", 0.05);
  const auto music = rig.device.Play(bgm, {0.3f, 1.0f, true}, AudioChannel::Music);
  const auto early = rig.device.Play(click, {}, AudioChannel::Effect);
  rig.device.Prepare(click);
  rig.device.Update(1.0 / 60);  // the first frame's, before it is presented
  EXPECT_EQ(rig.opens, 0);
  EXPECT_EQ(rig.device.opened(), nullptr);
  EXPECT_TRUE(rig.device.IsPlaying(music));
  EXPECT_TRUE(rig.device.IsPlaying(early));  // on the books, not heard

  rig.device.Update(1.0 / 60);
  ASSERT_EQ(rig.opens, 1);
  ASSERT_EQ(rig.device.opened(), rig.card);
  EXPECT_TRUE(rig.device.IsMixing());
  // The music is handed over from its beginning with its settings; the early effect is not.
  ASSERT_EQ(rig.card->History().size(), 1u);
  EXPECT_EQ(rig.card->History()[0].clip, bgm);
  EXPECT_FLOAT_EQ(rig.card->History()[0].request.volume, 0.3f);
  EXPECT_TRUE(rig.card->History()[0].request.loop);
  ASSERT_EQ(rig.card->prepared.size(), 1u);
  EXPECT_EQ(rig.card->prepared[0], click);
  // The voice the game holds still reaches the music.
  rig.device.SetVolume(music, 0.5f);
  EXPECT_FLOAT_EQ(rig.card->Playing()[0].request.volume, 0.5f);
  rig.device.Stop(music);
  EXPECT_FALSE(rig.card->IsMusicPlaying());
  EXPECT_FALSE(rig.device.IsMusicPlaying());

  // From now on sounds go to the card, under voices of their own.
  const auto later = rig.device.Play(click, {}, AudioChannel::Effect);
  EXPECT_NE(later, 0u);
  EXPECT_NE(later, early);
  EXPECT_TRUE(rig.device.IsPlaying(later));
  EXPECT_EQ(rig.card->History().back().clip, click);
  rig.device.Stop(later);
  EXPECT_FALSE(rig.device.IsPlaying(later));
  for (int i = 0; i < 10; ++i) rig.device.Update(1.0 / 60);
  EXPECT_EQ(rig.opens, 1);
  EXPECT_FALSE(rig.device.IsPlaying(early));  // ended on the books by its length
}

TEST(LateOpeningAudioDevice, ACardThatDoesNotOpenLeavesTheBooksForGood) {
  LateRig rig;
  rig.cardMixes = false;
  AudioClipPtr click = SilentClip("Click", 0.05);
  rig.device.Update(0.01);
  rig.device.Update(0.01);
  EXPECT_EQ(rig.opens, 1);
  EXPECT_EQ(rig.device.opened(), nullptr);
  EXPECT_FALSE(rig.device.IsMixing());
  const auto voice = rig.device.Play(click, {}, AudioChannel::Effect);
  EXPECT_TRUE(rig.device.IsPlaying(voice));
  rig.device.Update(0.06);
  EXPECT_FALSE(rig.device.IsPlaying(voice));
  rig.device.Update(0.01);
  EXPECT_EQ(rig.opens, 1);
}

}  // namespace

namespace {

TEST(LateOpeningAudioDevice, WaitsForAStillScreenOrItsPatienceToRunOut) {
  vorna::NullRenderer screen(90, 160);
  vorna::Engine engine(&screen);
  LateRig rig;
  engine.KeepAwake(1000);  // something animates for a long while
  ASSERT_TRUE(engine.WantsFrames());
  for (int i = 0; i < 1 + LateOpeningAudioDevice::kPatienceUpdates; ++i) rig.device.Update(1.0 / 60);
  EXPECT_EQ(rig.opens, 0);
  rig.device.Update(1.0 / 60);
  EXPECT_EQ(rig.opens, 1);

  LateRig still;
  vorna::NullRenderer screen2(90, 160);
  vorna::Engine quiet(&screen2);
  ASSERT_FALSE(quiet.WantsFrames());
  still.device.Update(1.0 / 60);
  EXPECT_EQ(still.opens, 0);  // the first frame is not on screen yet
  still.device.Update(1.0 / 60);
  EXPECT_EQ(still.opens, 1);
}

}  // namespace

namespace {

// The browser's way: the device never opens by itself, only when the page asks, between frames.
TEST(LateOpeningAudioDevice, OnlyWhenAskedItOpensWhenAskedAndOldIdsNeverReachNewVoices) {
  int opens = 0;
  MixingBooks* card = nullptr;
  LateOpeningAudioDevice device(
      [&] {
        ++opens;
        auto d = std::make_unique<MixingBooks>();
        card = d.get();
        return std::unique_ptr<AudioDevice>(std::move(d));
      },
      LateOpeningAudioDevice::kOnlyWhenAsked);
  AudioClipPtr music = SilentClip("BGM", 30), click = SilentClip("Click", 5);
  const auto tune = device.Play(music, vorna::AudioPlayRequest{0.8f, 1.0f, true}, AudioChannel::Music);
  const auto early = device.Play(click, {}, AudioChannel::Effect);
  for (int i = 0; i < 2 * LateOpeningAudioDevice::kPatienceUpdates; ++i) device.Update(1.0 / 60);
  EXPECT_EQ(opens, 0) << "a still screen and a long wait open nothing";

  device.Open();
  device.Open();
  ASSERT_EQ(opens, 1);
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->History().size(), 1u) << "the music goes on; the early effect is not heard";
  EXPECT_EQ(card->History()[0].clip, music);
  EXPECT_FLOAT_EQ(card->History()[0].request.volume, 0.8f);
  EXPECT_TRUE(device.IsPlaying(tune));
  device.SetVolume(tune, 0.25f);
  EXPECT_FLOAT_EQ(card->Playing()[0].request.volume, 0.25f);

  // The card numbers its voices from 1 as the books did: an id from before must not reach them.
  const auto first = device.Play(click, {}, AudioChannel::Effect);
  const auto second = device.Play(click, {}, AudioChannel::Effect);
  EXPECT_NE(first, early);
  EXPECT_NE(second, early);
  device.Stop(early);
  device.SetVolume(early, 0.0f);
  EXPECT_TRUE(device.IsPlaying(first));
  EXPECT_TRUE(device.IsPlaying(second));
  for (const auto& v : card->Playing()) {
    if (v.channel == AudioChannel::Effect) {
      EXPECT_FLOAT_EQ(v.request.volume, 1.0f);
    }
  }
}

}  // namespace
