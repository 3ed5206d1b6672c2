// The settings card of the start screen: opening and closing it, the two switches (what they store,
// what they show, what they do to the music and to the click of their own press), and how it lives
// and dies with its scene.
#include <gtest/gtest.h>

#include <string>

#include "flow/SEventManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIImage.h"
#include "screens/SUIPanelSettings.h"
#include "screens/StartFixture.h"

using namespace vorna;
using EVENT = SEventManager::EVENT;

namespace {

enum class Shown { On, Off, Other };

}  // namespace

class SettingsPanel : public vorna::test::StartFixture {
 protected:
  SUIPanelSettings* Panel() {
    SceneObject* canvas = engine().FindActive("Canvas");
    return canvas ? canvas->GetComponent<SUIPanelSettings>() : nullptr;
  }
  bool IsOpen() { return Find("Panel_Settings")->activeSelf(); }
  void Open() {
    Click("Panel_Start/Button_Settings");
    ASSERT_TRUE(IsOpen());
  }
  // Which of the panel's two sprites the switch of `row` ("Panel_Sound", "Panel_Music") shows.
  Shown Icon(const std::string& row) {
    auto* img = Find("Panel_Settings/" + row + "/Button/Image")->GetComponent<UIImage>();
    if (img->sprite() && img->sprite() == Panel()->onSprite) return Shown::On;
    if (img->sprite() && img->sprite() == Panel()->offSprite) return Shown::Off;
    return Shown::Other;
  }
  std::string Stored(const char* key) { return prefs->GetString(key, "(absent)"); }
};

TEST_F(SettingsPanel, HiddenAtStartAndOpensShowingTheStoredSwitches) {
  struct Case {
    const char* sound;  // nullptr: not stored
    const char* music;
    Shown soundIcon, musicIcon;
  };
  const Case cases[] = {
      {nullptr, nullptr, Shown::On, Shown::On},
      {"False", "True", Shown::Off, Shown::On},
      {"True", "False", Shown::On, Shown::Off},
      {"False", "False", Shown::Off, Shown::Off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sound ") + (c.sound ? c.sound : "-") + ", music " + (c.music ? c.music : "-"));
    Reset();
    if (c.sound) prefs->SetString("SOUND_ON", c.sound);
    if (c.music) prefs->SetString("MUSIC_ON", c.music);
    Launch();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(Panel()->onSprite, nullptr);
    ASSERT_NE(Panel()->offSprite, nullptr);
    ASSERT_NE(Panel()->onSprite, Panel()->offSprite);
    EXPECT_FALSE(IsOpen());
    Open();
    EXPECT_EQ(Icon("Panel_Sound"), c.soundIcon);
    EXPECT_EQ(Icon("Panel_Music"), c.musicIcon);
  }
}

TEST_F(SettingsPanel, SoundSwitchClicksBeforeItTurnsAndLeavesTheMusicAlone) {
  Launch();
  Open();
  ASSERT_EQ(CurrentMusic(), "BGM");
  struct Press {
    int clicksHeard;  // the press's own click: heard when effects were on before it
    const char* stored;
    Shown icon;
  };
  const Press presses[] = {{1, "False", Shown::Off}, {0, "True", Shown::On}, {1, "False", Shown::Off}};
  int n = 0;
  for (const Press& p : presses) {
    SCOPED_TRACE("press " + std::to_string(++n));
    fakes->device.ClearHistory();
    Click("Panel_Settings/Panel_Sound/Button");
    EXPECT_EQ(log().Count("SUIPanelSettings -> onClickButtonSound"), n);
    EXPECT_EQ(EffectStarts("Button_Click"), p.clicksHeard);
    EXPECT_EQ(Stored("SOUND_ON"), p.stored);
    EXPECT_EQ(Icon("Panel_Sound"), p.icon);
    EXPECT_EQ(Icon("Panel_Music"), Shown::On);
    EXPECT_EQ(Stored("MUSIC_ON"), "(absent)");
    EXPECT_EQ(MusicStarts("BGM"), 0) << "the music is neither restarted";
    EXPECT_EQ(CurrentMusic(), "BGM") << "nor stopped";
    EXPECT_TRUE(IsOpen());
  }
}

TEST_F(SettingsPanel, MusicSwitchStopsAtOnceAndRestartsFromTheBeginning) {
  Launch();
  Open();
  harness().StepSeconds(1.5);
  ASSERT_EQ(MusicStarts("BGM"), 1);

  fakes->device.ClearHistory();
  Click("Panel_Settings/Panel_Music/Button");
  EXPECT_EQ(log().Count("SUIPanelSettings -> onClickButtonMusic"), 1);
  EXPECT_EQ(EffectStarts("Button_Click"), 1);
  EXPECT_EQ(CurrentMusic(), "") << "stopped on the frame of the press";
  EXPECT_FALSE(fakes->device.IsMusicPlaying());
  EXPECT_EQ(Stored("MUSIC_ON"), "False");
  EXPECT_EQ(Icon("Panel_Music"), Shown::Off);
  EXPECT_EQ(Icon("Panel_Sound"), Shown::On);
  harness().StepSeconds(1);
  EXPECT_EQ(CurrentMusic(), "") << "and stays off";

  fakes->device.ClearHistory();
  Click("Panel_Settings/Panel_Music/Button");
  EXPECT_EQ(Stored("MUSIC_ON"), "True");
  EXPECT_EQ(Icon("Panel_Music"), Shown::On);
  EXPECT_EQ(MusicStarts("BGM"), 1) << "a fresh start of the tune, not a resume";
  EXPECT_EQ(CurrentMusic(), "BGM");
  ASSERT_FALSE(fakes->device.Playing().empty());
  for (const auto& v : fakes->device.Playing()) {
    if (v.channel == AudioChannel::Music) {
      EXPECT_LT(v.elapsed, 0.1);
    }
  }
  EXPECT_EQ(Stored("SOUND_ON"), "(absent)");
}

TEST_F(SettingsPanel, CloseHidesAndReopeningKeepsTheIcons) {
  Launch();
  Open();
  Click("Panel_Settings/Panel_Sound/Button");
  ASSERT_EQ(Icon("Panel_Sound"), Shown::Off);
  fakes->device.ClearHistory();
  Click("Panel_Settings/Button_Close");
  EXPECT_EQ(log().Count("SUIPanelSettings -> onClickButtonClose"), 1);
  EXPECT_EQ(EffectStarts("Button_Click"), 0) << "sound effects are off now";
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(Find("Panel_Start")->activeSelf());

  // Right after a panel hides, the start panel's buttons take no press (no tap-through).
  harness().StepSeconds(vorna::UICanvas::kPanelSettleSeconds);
  Open();
  EXPECT_EQ(Icon("Panel_Sound"), Shown::Off);
  EXPECT_EQ(Icon("Panel_Music"), Shown::On);
  // The card is modal: a press where the start button lies beneath it starts nothing.
  Click("Panel_Start/Button_Start");
  EXPECT_EQ(engine().activeScene(), "Start");
  EXPECT_EQ(log().Count("SUIPanelStart -> onClickButtonStart"), 0);
  EXPECT_TRUE(IsOpen());
}

TEST_F(SettingsPanel, AShowEventAfterTheSceneIsGoneReachesNothing) {
  const std::size_t baseline = SEventManager::CallbackCount(EVENT::UI_ACTIVE_SETTING);
  Launch();
  ASSERT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_SETTING), baseline + 1);
  Click("Panel_Start/Button_Start");
  ASSERT_EQ(engine().activeScene(), "Game");
  EXPECT_EQ(SEventManager::CallbackCount(EVENT::UI_ACTIVE_SETTING), baseline);
  // Under AddressSanitizer a receiver left behind would be a use after free here.
  SEventManager::FireEvent(EVENT::UI_ACTIVE_SETTING, {});
  harness().Step();
  EXPECT_EQ(engine().activeScene(), "Game");
}
