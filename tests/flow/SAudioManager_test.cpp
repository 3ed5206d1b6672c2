/*
 * Runs the sound manager in a headless engine against a null audio device whose voices can be
 * inspected, so a test can ask what was started, with which settings, and whether it still plays.
 * Music has one lasting channel and is tracked by a current name, while a one-shot gets a scene
 * object of its own, named after its clip, whose removal ends the sound. Tests step the harness at
 * 1/60 s a frame, which lets them check lifetimes to the frame. Start() loads the scene that
 * creates the manager, so it comes before any use of one.
 */
#include "flow/SAudioManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/clips/GameClips.h"
#include "support/Harness.h"

namespace {

using vorna::AudioChannel;
using vorna::AudioClip;
using vorna::AudioClipPtr;
using vorna::AudioSource;
using vorna::NullAudioDevice;
using vorna::SceneObject;
using vorna::Vec3;

// Builds a mono clip of a chosen length: 0.5 s at 44100 samples a second is 22050 samples. The
// tests look at the clip's identity and length, not at its samples.
AudioClipPtr Clip(const char* name, double seconds) {
  return AudioClip::FromPcm(name, 44100, 1,
                            std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 1));
}

// A headless engine with a "Start" scene that carries the manager (as the real one does) and a
// "Game" scene that does not.
class SAudioManagerTest : public testing::Test {
 protected:
  // Player data, device and clip store are in place before the engine is built, and so before a
  // scene can create a manager that uses them.
  void SetUp() override {
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    SAudioManager::SetDevice(&device_);
    SAudioManager::SetResources(&store_);
    h_ = std::make_unique<vorna::test::Harness>();
    // The callback reads list_ when the scene loads, not when it is registered, so a test can add
    // clips to list_ until it calls Start(). After that it has to add them to the manager's own
    // audioClipList.
    engine().RegisterScene("Start", [this](vorna::Engine& e) {
      auto* mgr = e.CreateObject("AudioManager")->AddComponent<SAudioManager>();
      mgr->audioClipList = list_;
      e.CreateObject("StartPanel");
    });
    engine().RegisterScene("Game", [](vorna::Engine& e) { e.CreateObject("GamePanel"); });
  }
  void TearDown() override {
    // The engine goes first, while the device and the player data its components may use still
    // exist. The static pointers are cleared next because device_ and store_ end with the fixture.
    h_.reset();
    SAudioManager::SetDevice(nullptr);
    SAudioManager::SetResources(nullptr);
    SPlayerData::DestroyInstance();
    SEventManager::Reset();
  }

  vorna::Engine& engine() { return h_->engine(); }
  SAudioManager& Start() {
    // Loads at once instead of at the next step, so the manager exists when this returns.
    engine().LoadSceneNow("Start");
    SAudioManager* mgr = SAudioManager::Instance();
    EXPECT_NE(mgr, nullptr);
    return *mgr;
  }
  int CountRoots(const std::string& name) {
    int n = 0;
    // The condition adds 0 or 1. Only top-level objects are counted, so a sound attached to an
    // emitter is not, and an object marked destroyed is left out even if it is still listed.
    for (auto& r : engine().roots()) n += r->name() == name && !r->IsDestroyed();
    return n;
  }
  int MusicStarts() const {
    int n = 0;
    // The history keeps voices that have ended, so a restart of the same music shows up as a
    // second start.
    for (auto& v : device_.History()) n += v.channel == AudioChannel::Music;
    return n;
  }

  NullAudioDevice device_;  // outlives the engine, whose sources talk to it
  vorna::AudioClipStore store_;
  std::vector<AudioClipPtr> list_ = vorna::GameClips::All();
  std::unique_ptr<vorna::test::Harness> h_;
};

TEST_F(SAudioManagerTest, ASecondManagerFromAReloadedSceneRemovesItself) {
  SAudioManager& first = Start();
  first.PlayBG("BGM");
  const auto music = first.musicChannel()->voice();
  h_->Step(30);

  for (const char* scene : {"Game", "Start", "Start"}) {
    // LoadScene only asks for the load, which the next step carries out. Each load of "Start"
    // creates another manager, and by the end of that step only the first may be left.
    engine().LoadScene(scene);
    h_->Step();
    EXPECT_EQ(SAudioManager::Instance(), &first) << scene;
    EXPECT_EQ(CountRoots("AudioManager"), 1) << scene;
  }
  // The music ran on through every load without a restart.
  EXPECT_EQ(MusicStarts(), 1);
  EXPECT_TRUE(device_.IsPlaying(music));
  EXPECT_EQ(first.curMusicName(), "BGM");
  // The panel is not carried over as the manager is: after three loads there is one, from the last
  // "Start".
  EXPECT_EQ(CountRoots("StartPanel"), 1);
}

TEST_F(SAudioManagerTest, RepeatedMusicRequestsDoNotRestartIt) {
  SAudioManager& mgr = Start();
  mgr.PlayBG("BGM");
  h_->Step(60);
  mgr.PlayBG("BGM");
  // A restart would add a second start and put the elapsed time back to 0; after 60 frames it must
  // read 1 s.
  EXPECT_EQ(MusicStarts(), 1);
  ASSERT_EQ(device_.CurrentMusic(), vorna::GameClips::Bgm());
  const NullAudioDevice::Voice* v = device_.Find(mgr.musicChannel()->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_NEAR(v->elapsed, 1.0, 1e-3);  // still where it was, a second in
  EXPECT_EQ(v->request.volume, 0.3f);
  EXPECT_TRUE(v->request.loop);
}

TEST_F(SAudioManagerTest, StoppedMusicStartsAgainFromItsBeginning) {
  SAudioManager& mgr = Start();
  mgr.PlayBG("BGM");
  h_->Step(30);
  h_->log().Clear();
  mgr.StopBG();
  EXPECT_FALSE(device_.IsMusicPlaying());
  EXPECT_EQ(mgr.curMusicName(), "");
  EXPECT_EQ(h_->log().Count("Stop bm_PlayClipkground music"), 1);

  // StopBG emptied the current name, so this request counts as a change and starts a new voice,
  // with the channel's volume and looping still in force.
  mgr.PlayBG("BGM");
  EXPECT_EQ(MusicStarts(), 2);
  const NullAudioDevice::Voice* v = device_.Find(mgr.musicChannel()->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->elapsed, 0.0);
  EXPECT_EQ(v->request.volume, 0.3f);
  EXPECT_TRUE(v->request.loop);
}

TEST_F(SAudioManagerTest, ClipsAreFoundInTheListThenTheStoreThenNowhere) {
  AudioClipPtr listed = Clip("Chime", 0.5);
  AudioClipPtr stored = Clip("Chime", 0.5);
  AudioClipPtr onlyStored = Clip("Gong", 0.5);
  // Two different clips share the name "Chime", one in the list and one in the store. The clips
  // are compared by pointer below, so the result tells which source won.
  list_.push_back(listed);
  store_.Add(stored);
  store_.Add(onlyStored);
  SAudioManager& mgr = Start();
  // The lower-case "chime" shows that names must match in case.
  struct Case {
    const char* name;
    AudioClipPtr expect;
  } cases[] = {{"Chime", listed}, {"Gong", onlyStored}, {"chime", nullptr}, {"Nothing", nullptr}};
  for (const Case& c : cases) {
    h_->log().Clear();
    AudioSource* src = mgr.Play(c.name, Vec3{}, 1.0f, 1.0f, false, 0.0f);
    if (c.expect) {
      ASSERT_NE(src, nullptr) << c.name;
      EXPECT_EQ(src->clip(), c.expect) << c.name;
    } else {
      EXPECT_EQ(src, nullptr) << c.name;
      EXPECT_EQ(CountRoots(std::string("Audio:") + c.name), 0) << c.name;
      // Checked before PlayBG runs, so the single warning is the one from Play.
      EXPECT_EQ(h_->log().Texts(vorna::LogLevel::Warning).size(), 1u) << c.name;
    }
    // For an unknown name the old clip is dropped and nothing plays, yet the name is still stored
    // as the current one.
    mgr.PlayBG(c.name);
    EXPECT_EQ(mgr.playClip(), c.expect) << c.name;
    EXPECT_EQ(device_.CurrentMusic(), c.expect) << c.name;
    EXPECT_EQ(mgr.curMusicName(), c.name);
  }
}

TEST_F(SAudioManagerTest, UnknownMusicIsRememberedUntilStopped) {
  SAudioManager& mgr = Start();
  mgr.PlayBG("BGM");
  mgr.PlayBG("NoSuchTune");
  EXPECT_FALSE(device_.IsMusicPlaying());  // the old music stopped, nothing new plays
  EXPECT_EQ(mgr.curMusicName(), "NoSuchTune");
  // Now a repeat is ignored: it cannot even bring "BGM" back by way of a change.
  store_.Add(Clip("NoSuchTune", 1.0));
  mgr.PlayBG("NoSuchTune");
  EXPECT_FALSE(device_.IsMusicPlaying());
  // Clearing the name makes the next request a real change, so the clip added to the store in the
  // meantime is looked up and found.
  mgr.StopBG();
  mgr.PlayBG("NoSuchTune");
  EXPECT_TRUE(device_.IsMusicPlaying());
}

// A one-shot's object lives for the clip's length (or the given duration) at the fixed step of
// 1/60 s: present on the last frame before, gone on the frame it is due.
TEST_F(SAudioManagerTest, AOneShotObjectLivesForTheClipsLengthOrTheDuration) {
  // frames is the step on which the object is gone: the duration if it is above 0, otherwise the
  // clip's length, times 60. A 5 s clip with duration 2 gives 120, and duration -1 falls back to
  // 0.5 s and gives 30. The click's 60 ms are 3.6 frames, so it goes on the 4th.
  struct Case {
    const char* clip;
    double seconds;
    float duration;
    int frames;
  } cases[] = {
      {"Half", 0.5, 0.0f, 30},   {"Five", 5.0, 2.0f, 120},        // cut off
      {"Short", 0.5, 2.0f, 120},                                  // outlives its sound
      {"Neg", 0.5, -1.0f, 30},   {"Button_Click", 0.0, 0.0f, 4},  // the game's own click, 60 ms
  };
  SAudioManager& mgr = Start();
  for (const Case& c : cases) {
    // A length of 0 marks a clip the game's own list already holds, so none is made for it.
    if (c.seconds > 0) mgr.audioClipList.push_back(Clip(c.clip, c.seconds));
    AudioSource* src = mgr.Play(c.clip, Vec3{}, 1.0f, 1.0f, false, c.duration);
    ASSERT_NE(src, nullptr) << c.clip;
    const std::string name = std::string("Audio:") + c.clip;
    EXPECT_EQ(CountRoots(name), 1) << c.clip;
    const auto voice = src->voice();
    h_->Step(c.frames - 1);
    EXPECT_EQ(CountRoots(name), 1) << c.clip;
    h_->Step();
    EXPECT_EQ(CountRoots(name), 0) << c.clip;
    // Removing the object silenced its sound.
    EXPECT_FALSE(device_.IsPlaying(voice)) << c.clip;
  }
}

TEST_F(SAudioManagerTest, AOneShotPlaysItsClipAtItsPoint) {
  SAudioManager& mgr = Start();
  AudioSource* src = mgr.Play("Destroy", Vec3{1.5f, -2.0f, 0.0f}, 0.6f, 1.25f, false, 0.0f);
  ASSERT_NE(src, nullptr);
  SceneObject* obj = src->gameObject();
  EXPECT_EQ(obj->name(), "Audio:Destroy");
  EXPECT_EQ(obj->parent(), nullptr);
  EXPECT_EQ(obj->position(), (Vec3{1.5f, -2.0f, 0.0f}));
  // The object carries nothing but its AudioSource.
  EXPECT_EQ(obj->ComponentCount(), 1u);
  const NullAudioDevice::Voice* v = device_.Find(src->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clip, vorna::GameClips::Destroy());
  EXPECT_EQ(v->request.volume, 0.6f);
  EXPECT_EQ(v->request.pitch, 1.25f);
  EXPECT_FALSE(v->request.loop);
  EXPECT_EQ(v->channel, AudioChannel::Effect);
}

TEST_F(SAudioManagerTest, ALoopingOneShotStaysUntilItsCallerRemovesIt) {
  SAudioManager& mgr = Start();
  // A looping sound gets no timed removal, so the caller has to keep the source and destroy its
  // object. The 10 s wait is far longer than the 60 ms clip.
  AudioSource* src = mgr.Play(vorna::GameClips::ButtonClick(), Vec3{}, true);
  ASSERT_NE(src, nullptr);
  const auto voice = src->voice();
  h_->StepSeconds(10);
  EXPECT_EQ(CountRoots("Audio:Button_Click"), 1);
  EXPECT_TRUE(device_.IsPlaying(voice));
  engine().Destroy(src->gameObject());
  h_->Step();
  EXPECT_EQ(CountRoots("Audio:Button_Click"), 0);
  EXPECT_FALSE(device_.IsPlaying(voice));
}

TEST_F(SAudioManagerTest, WithTheSoundSwitchOffNoEffectPlaysButMusicDoes) {
  SAudioManager& mgr = Start();
  SPlayerData::Instance().isSoundOn(false);
  SceneObject* emitter = engine().CreateObject("Emitter");
  // Counted after the emitter is made, so any further object would come from a Play call.
  const std::size_t objects = engine().LiveObjectCount();
  // The five calls go through different overloads, and each must give null without an object, a
  // voice or a warning: being switched off is not a failed lookup.
  EXPECT_EQ(mgr.Play("Button_Click", Vec3{}, 1.0f, 1.0f, false, 0.0f), nullptr);
  EXPECT_EQ(mgr.Play(vorna::GameClips::Destroy(), Vec3{}, false), nullptr);
  EXPECT_EQ(mgr.Play(vorna::GameClips::Destroy(), Vec3{}, 0.5f, true), nullptr);
  EXPECT_EQ(mgr.Play("Destroy", emitter), nullptr);
  EXPECT_EQ(mgr.Play(vorna::GameClips::Destroy(), emitter, false), nullptr);
  EXPECT_EQ(engine().LiveObjectCount(), objects);
  EXPECT_TRUE(device_.History().empty());
  EXPECT_TRUE(h_->log().Texts(vorna::LogLevel::Warning).empty());

  mgr.PlayBG("BGM");
  EXPECT_TRUE(device_.IsMusicPlaying());

  // The switch is read on each call, so the same manager plays effects again at once.
  SPlayerData::Instance().isSoundOn(true);
  EXPECT_NE(mgr.Play("Button_Click", Vec3{}, 1.0f, 1.0f, false, 0.0f), nullptr);
}

TEST_F(SAudioManagerTest, AnAttachedSoundMovesWithItsEmitter) {
  SAudioManager& mgr = Start();
  SceneObject* emitter = engine().CreateObject("Emitter");
  emitter->SetPosition(Vec3{2.0f, 3.0f, 0.0f});
  mgr.audioClipList.push_back(Clip("Whoosh", 0.5));
  AudioSource* src = mgr.Play("Whoosh", emitter);
  ASSERT_NE(src, nullptr);
  SceneObject* obj = src->gameObject();
  EXPECT_EQ(obj->name(), "Audio:Whoosh");
  EXPECT_EQ(obj->parent(), emitter);
  EXPECT_EQ(obj->position(), emitter->position());
  // The sound's object is a child of the emitter, so its world position follows without a call to
  // the manager.
  emitter->SetPosition(Vec3{-1.0f, 0.5f, 0.0f});
  EXPECT_EQ(obj->position(), (Vec3{-1.0f, 0.5f, 0.0f}));

  // 0.5 s is 30 frames: the child is there after 29 and gone after one more, while the emitter
  // itself stays.
  h_->Step(29);
  EXPECT_EQ(emitter->ChildCount(), 1u);
  h_->Step();
  EXPECT_EQ(emitter->ChildCount(), 0u);
  EXPECT_EQ(CountRoots("Emitter"), 1);

  // With looping on, the child is still there after 3 s, as no removal is timed for it.
  AudioSource* looped = mgr.Play(vorna::GameClips::Destroy(), emitter, 0.5f, true);
  ASSERT_NE(looped, nullptr);
  EXPECT_EQ(device_.Find(looped->voice())->request.volume, 0.5f);
  h_->StepSeconds(3);
  EXPECT_EQ(emitter->ChildCount(), 1u);
}

// The click of a button that loads a scene is cut off by the load; the music is not.
TEST_F(SAudioManagerTest, ASceneLoadCutsOneShotsButNotTheMusic) {
  SAudioManager& mgr = Start();
  mgr.PlayBG("BGM");
  AudioSource* click = mgr.Play("Destroy", Vec3{}, 1.0f, 1.0f, false, 0.0f);
  ASSERT_NE(click, nullptr);
  const auto voice = click->voice();
  // The click's object belongs to the scene being left and goes with it on the next step; the
  // music plays on the manager's channel, which survives the load.
  engine().LoadScene("Game");
  h_->Step();
  EXPECT_EQ(CountRoots("Audio:Destroy"), 0);
  EXPECT_FALSE(device_.IsPlaying(voice));
  EXPECT_TRUE(device_.IsMusicPlaying());
  // A removal still scheduled for the gone object does no harm.
  h_->StepSeconds(1);
}

TEST_F(SAudioManagerTest, MusicByClipKeepsTheChannelsSettingsAndTheCurrentName) {
  SAudioManager& mgr = Start();
  mgr.PlayBG("BGM");
  AudioClipPtr other = Clip("Other", 2.0);
  h_->log().Clear();
  // This overload swaps the clip but leaves the current name alone. Volume 0.3 and looping belong
  // to the channel, so the new clip plays with them too.
  mgr.PlayBG(other);
  EXPECT_EQ(h_->log().Count("AudioManager::PlayBG() By AudioClip -> Other"), 1);
  EXPECT_EQ(device_.CurrentMusic(), other);
  EXPECT_EQ(mgr.curMusicName(), "BGM");
  const NullAudioDevice::Voice* v = device_.Find(mgr.musicChannel()->voice());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->request.volume, 0.3f);
  EXPECT_TRUE(v->request.loop);
  // The name did not change, so asking for "BGM" now is taken as asking for what already plays.
  mgr.PlayBG("BGM");
  EXPECT_EQ(device_.CurrentMusic(), other);
}

TEST_F(SAudioManagerTest, TheManagersEndLeavesNoInstanceBehind) {
  Start().PlayBG("BGM");
  // Ending the engine destroys the manager, which must clear the static instance and stop its
  // music. The reset in TearDown then finds an empty pointer and does nothing.
  h_.reset();
  EXPECT_EQ(SAudioManager::Instance(), nullptr);
  EXPECT_FALSE(device_.IsMusicPlaying());
}

}  // namespace
