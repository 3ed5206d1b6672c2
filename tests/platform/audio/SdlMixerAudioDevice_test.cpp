#include "platform/backends/sdl/SdlMixerAudioDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Log.h"

namespace {

using vorna::AudioChannel;
using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::AudioDevice;
using vorna::SdlMixerAudioDevice;

// A clip of a square wave, loud enough that its samples cannot vanish in the mix.
AudioClipPtr Square(const char* name, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * 44100);
  std::vector<std::int16_t> s(frames);
  for (std::size_t i = 0; i < frames; ++i) s[i] = (i / 50) % 2 ? 12000 : -12000;
  return AudioClip::FromPcm(name, 44100, 1, std::move(s));
}

// Waits (up to a few seconds of real time) for the mixer's thread to get somewhere.
bool WaitFor(AudioDevice& dev, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    dev.Update(0.005);
    if (done()) return true;
    SDL_Delay(5);
  }
  return false;
}

class SdlMixerAudio : public testing::Test {
 protected:
  void SetUp() override {
    // The dummy driver runs the real mixer at real speed and sends the output nowhere.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    device_ = SdlMixerAudioDevice::Open();
    ASSERT_TRUE(device_->IsMixing());
    sdl_ = static_cast<SdlMixerAudioDevice*>(device_.get());
  }
  void TearDown() override { device_.reset(); }

  std::unique_ptr<AudioDevice> device_;
  SdlMixerAudioDevice* sdl_ = nullptr;
};

TEST_F(SdlMixerAudio, AnEffectPlaysAndEndsByItself) {
  AudioClipPtr click = Square("Click", 0.06);
  const auto voice = device_->Play(click, {}, AudioChannel::Effect);
  ASSERT_NE(voice, 0u);
  EXPECT_TRUE(device_->IsPlaying(voice));
  EXPECT_TRUE(WaitFor(*device_, [&] { return !device_->IsPlaying(voice); }));
}

TEST_F(SdlMixerAudio, AStaleVoiceCannotTouchALaterSoundOnItsChannel) {
  const auto first = device_->Play(Square("Short", 0.03), {}, AudioChannel::Effect);
  ASSERT_TRUE(WaitFor(*device_, [&] { return !device_->IsPlaying(first); }));
  // The freed channel goes to the next sound.
  const auto second = device_->Play(Square("Long", 0.5), {1.0f, 1.0f, true}, AudioChannel::Effect);
  ASSERT_NE(second, 0u);
  device_->Stop(first);
  device_->SetVolume(first, 0.0f);
  EXPECT_TRUE(device_->IsPlaying(second));
  EXPECT_FALSE(device_->IsPlaying(first));
  device_->Stop(second);
  EXPECT_FALSE(device_->IsPlaying(second));
}

TEST_F(SdlMixerAudio, ChannelsGrowWhenEveryOneIsBusy) {
  AudioClipPtr loop = Square("Loop", 0.2);
  std::vector<vorna::AudioVoiceId> voices;
  for (int i = 0; i < 40; ++i)
    voices.push_back(device_->Play(loop, {0.1f, 1.0f, true}, AudioChannel::Effect));
  EXPECT_GE(sdl_->ChannelCount(), 40);
  for (auto v : voices) EXPECT_TRUE(device_->IsPlaying(v));
}

TEST_F(SdlMixerAudio, MusicLoopsUntilStoppedOrReplaced) {
  AudioClipPtr a = Square("A", 0.05);
  AudioClipPtr b = Square("B", 0.05);
  const auto first = device_->Play(a, {0.3f, 1.0f, true}, AudioChannel::Music);
  ASSERT_NE(first, 0u);
  SDL_Delay(300);  // several times the clip's length
  device_->Update(0.3);
  EXPECT_TRUE(device_->IsPlaying(first));
  EXPECT_EQ(device_->CurrentMusic(), a);

  const auto second = device_->Play(b, {0.3f, 1.0f, true}, AudioChannel::Music);
  EXPECT_FALSE(device_->IsPlaying(first));
  EXPECT_TRUE(device_->IsPlaying(second));
  EXPECT_EQ(device_->CurrentMusic(), b);
  device_->Stop(first);  // stale: the music goes on
  EXPECT_TRUE(device_->IsMusicPlaying());

  device_->StopMusic();
  EXPECT_FALSE(device_->IsMusicPlaying());
  EXPECT_EQ(device_->CurrentMusic(), nullptr);
}

TEST_F(SdlMixerAudio, MusicPlayedOnceEndsAndLetsGoOfItsClip) {
  AudioClipPtr tune = Square("Tune", 0.05);
  std::weak_ptr<const AudioClip> watch = tune;
  const auto voice = device_->Play(tune, {}, AudioChannel::Music);
  ASSERT_NE(voice, 0u);
  tune.reset();  // the device keeps the bytes it streams from
  EXPECT_TRUE(WaitFor(*device_, [&] { return !device_->IsMusicPlaying(); }));
  device_->Update(0.0);
  EXPECT_TRUE(watch.expired());
}

TEST_F(SdlMixerAudio, EachPitchIsResampledOnceAndDroppedWithItsClip) {
  AudioClipPtr clip = Square("Chime", 0.2);
  for (float pitch : {1.0f, 2.0f, 2.0f, 2.0004f, 0.5f}) {
    EXPECT_NE(device_->Play(clip, {0.2f, pitch, false}, AudioChannel::Effect), 0u) << pitch;
  }
  EXPECT_EQ(sdl_->CachedChunkCount(), 3);
  device_->Update(0.0);
  EXPECT_EQ(sdl_->CachedChunkCount(), 3);  // still held
  clip.reset();
  ASSERT_TRUE(WaitFor(*device_, [&] { return sdl_->CachedChunkCount() == 0; }));
}

// A deferred square wave whose samples are made only once `gate` opens, noting the thread that
// made them.
struct GatedClip {
  std::atomic<bool> gate{false};
  std::atomic<bool> ran{false};
  std::thread::id madeOn;
  AudioClipPtr clip;
  GatedClip(const char* name, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    clip = AudioClip::Deferred(name, 44100, 1, frames, [this, frames] {
      while (!gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      madeOn = std::this_thread::get_id();
      ran.store(true);
      std::vector<std::int16_t> s(frames);
      for (std::size_t i = 0; i < frames; ++i) s[i] = (i / 50) % 2 ? 12000 : -12000;
      return s;
    });
  }
  ~GatedClip() { gate.store(true); }
};

TEST_F(SdlMixerAudio, MusicWhoseSamplesAreNotMadeYetStartsOnceAnotherThreadHasMadeThem) {
  GatedClip tune("Tune", 0.05);
  const auto voice = device_->Play(tune.clip, {}, AudioChannel::Music);
  ASSERT_NE(voice, 0u);
  // The game's thread goes on with its frames while the samples are on the way.
  for (int i = 0; i < 5; ++i) device_->Update(1.0 / 60);
  EXPECT_TRUE(device_->IsMusicPlaying());
  EXPECT_FALSE(tune.clip->IsRendered());
  EXPECT_EQ(sdl_->ClipsBeingMade(), 1);
  tune.gate.store(true);
  // Played once, it ends by itself only if it really started in the mixer.
  ASSERT_TRUE(WaitFor(*device_, [&] { return !device_->IsMusicPlaying(); }));
  EXPECT_TRUE(tune.clip->IsRendered());
  EXPECT_NE(tune.madeOn, std::this_thread::get_id());
  EXPECT_EQ(sdl_->ClipsBeingMade(), 0);
  EXPECT_EQ(tune.clip->samples()[0], -12000);
}

TEST_F(SdlMixerAudio, AnEffectAskedForBeforeItsSamplesPlaysWhenTheyArriveInTimeOrNotAtAll) {
  struct Case {
    const char* what;
    int madeAfterMs;
    bool plays;
  } cases[] = {
      {"made at once", 0, true},
      {"made well after the patience", static_cast<int>(SdlMixerAudioDevice::kLateEffectSeconds * 1000) + 150,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GatedClip click("Click", 0.2);
    const auto voice = device_->Play(click.clip, {}, AudioChannel::Effect);
    ASSERT_NE(voice, 0u);
    EXPECT_TRUE(device_->IsPlaying(voice));  // waiting counts as playing: it has not ended
    SDL_Delay(static_cast<Uint32>(c.madeAfterMs));
    click.gate.store(true);
    ASSERT_TRUE(WaitFor(*device_, [&] { return click.clip->IsRendered(); }));
    device_->Update(0);
    // Started whole from its first sample, or dropped: never begun in the middle.
    EXPECT_EQ(device_->IsPlaying(voice), c.plays);
    if (c.plays) {
      EXPECT_TRUE(WaitFor(*device_, [&] { return !device_->IsPlaying(voice); }));
    }
    // Made once, later plays start at once.
    const auto again = device_->Play(click.clip, {}, AudioChannel::Effect);
    EXPECT_TRUE(device_->IsPlaying(again));
    device_->Stop(again);
  }
}

TEST_F(SdlMixerAudio, ClipsPreparedAheadAreMadeOffTheGamesThread) {
  GatedClip a("A", 0.01), b("B", 0.01);
  device_->Prepare(a.clip);
  device_->Prepare(b.clip);
  device_->Prepare(a.clip);  // once is enough
  EXPECT_EQ(sdl_->ClipsBeingMade(), 2);
  a.gate.store(true);
  b.gate.store(true);
  ASSERT_TRUE(WaitFor(*device_, [&] { return a.clip->IsRendered() && b.clip->IsRendered(); }));
  EXPECT_NE(a.madeOn, std::this_thread::get_id());
  EXPECT_NE(b.madeOn, std::this_thread::get_id());
}

TEST(SdlMixerAudioOpen, WithoutASoundCardGoesOnSilentWithOneWarning) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  vorna::LogCapture cap;
  auto dev = SdlMixerAudioDevice::Open();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(dev);
  EXPECT_FALSE(dev->IsMixing());
  EXPECT_EQ(cap.Texts(vorna::LogLevel::Warning).size(), 1u);
  EXPECT_EQ(cap.CountPrefix("SdlMixerAudioDevice -> no audio device"), 1);
  // Silent, but still keeping time: lengths are known and sounds end.
  AudioClipPtr clip = Square("Click", 0.05);
  const auto v = dev->Play(clip, {}, AudioChannel::Effect);
  EXPECT_TRUE(dev->IsPlaying(v));
  dev->Update(0.06);
  EXPECT_FALSE(dev->IsPlaying(v));
}

TEST(SdlMixerAudioOpen, ASecondMixerWhileOneIsOpenStaysSilent) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto first = SdlMixerAudioDevice::Open();
  ASSERT_TRUE(first->IsMixing());
  vorna::LogCapture cap;
  auto second = SdlMixerAudioDevice::Open();
  EXPECT_FALSE(second->IsMixing());
  EXPECT_EQ(cap.Texts(vorna::LogLevel::Warning).size(), 1u);
  // Closing the silent one leaves the real one working.
  second.reset();
  const auto v = first->Play(Square("Click", 0.5), {}, AudioChannel::Effect);
  EXPECT_TRUE(first->IsPlaying(v));
  first.reset();
  // And once it is closed a new one opens for real.
  EXPECT_TRUE(SdlMixerAudioDevice::Open()->IsMixing());
}

// SDL's disk driver writes the mix to a file (raw signed 16-bit little-endian stereo): a played
// one-shot must leave samples there, and with nothing played the file stays silent.
TEST(SdlMixerAudioDisk, AOneShotReachesTheMix) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "vorna_disk_audio";
  std::filesystem::create_directories(dir);
  for (bool play : {false, true}) {
    const auto file = dir / (play ? "played.raw" : "silent.raw");
    std::filesystem::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
      auto dev = SdlMixerAudioDevice::Open();
      ASSERT_TRUE(dev->IsMixing());
      vorna::AudioSource src(dev.get());
      src.SetClip(Square("Click", 0.06));
      if (play) {
        src.Play();
        ASSERT_TRUE(src.IsPlaying());
        ASSERT_TRUE(WaitFor(*dev, [&] { return !src.IsPlaying(); }));
      }
      SDL_Delay(150);  // let the driver write out what was mixed
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4000u) << file;  // the driver did run
    int loud = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto s = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                               (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
      if (std::abs(s) > 1000) ++loud;
    }
    if (play) {
      // 60 ms of a full square wave in two channels: thousands of loud samples.
      EXPECT_GT(loud, 2000);
    } else {
      EXPECT_EQ(loud, 0);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
