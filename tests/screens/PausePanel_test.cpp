// The pause card, opened by the HUD's pause button and used through its own buttons: continue,
// home, restart and the music switch.
#include <gtest/gtest.h>

#include <string>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIImage.h"
#include "screens/GamePanelFixture.h"
#include "screens/SUIPanelPause.h"

using namespace vorna;
using vorna::test::GamePanelFixture;

class PausePanel : public GamePanelFixture {
 protected:
  // Looks the panel up through the canvas on each call, because a scene load replaces the objects
  // and a kept pointer would go stale.
  SUIPanelPause* Panel() { return engine().FindActive("Canvas")->GetComponent<SUIPanelPause>(); }
  const TexturePtr& MusicIcon() {
    return Find("Panel_Pause/Button_Music/Image")->GetComponent<UIImage>()->sprite();
  }
  // Gives null when the holder is absent or empty, so a test must assert the result before using
  // it.
  SceneObject* FirstShape() {
    SceneObject* holder = engine().FindActive("Holders/ShapeHolders");
    return holder && holder->ChildCount() > 0 ? holder->GetChild(0) : nullptr;
  }
  // Presses a shape and drags it a little upward, without releasing.
  void PressAndDrag(SceneObject* shape) {
    const Vec2 at = harness().ToScreen(shape->position());
    engine().PushPointer({PointerPhase::Down, 0, at});
    harness().Step();
    // Screen y grows downward, so subtracting 60 moves the finger up, while the shape's own y
    // grows as it rises. The press gets a frame of its own before the move arrives.
    engine().PushPointer({PointerPhase::Move, 0, {at.x, at.y - 60}});
    harness().Step(20);
  }
  // Lets go over the shape's present position, which after a drag is no longer where the press
  // began, then runs forty frames so the release has played out before a test reads the state.
  void ReleaseAt(SceneObject* shape) {
    engine().PushPointer({PointerPhase::Up, 0, harness().ToScreen(shape->position())});
    harness().Step(40);
  }
};

TEST_F(PausePanel, PausesTheGameAndContinueResumesIt) {
  Launch();
  ASSERT_FALSE(Shown("Panel_Pause")) << "hidden when the scene starts";
  ASSERT_EQ(game().currentState(), GameState::Playing_WaitOperation);

  Click("Panel_Game/Button_Pause");
  EXPECT_TRUE(Shown("Panel_Pause"));
  EXPECT_EQ(game().currentState(), GameState::Playing_Pause);

  // The shapes take no input while paused.
  SceneObject* shape = FirstShape();
  ASSERT_NE(shape, nullptr);
  // Position and scale at rest serve as the baseline for both halves of the test: unchanged while
  // paused, larger after the game resumes.
  const Vec3 home = shape->position();
  const Vec3 scale = shape->localScale();
  PressAndDrag(shape);
  EXPECT_EQ(shape->position().y, home.y);
  EXPECT_EQ(shape->localScale().x, scale.x);
  // The release is part of the paused check too: letting go must not move the game out of
  // Playing_Pause.
  ReleaseAt(shape);
  EXPECT_EQ(game().currentState(), GameState::Playing_Pause);

  Click("Panel_Pause/Button_Play");
  EXPECT_EQ(log().Count("SUIPanelPause -> onClickButtonPlay"), 1);
  EXPECT_FALSE(Shown("Panel_Pause"));
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);

  // And now it does: a press lifts the shape and grows it to full size.
  PressAndDrag(shape);
  // Comparing with the values taken before the pause works because the paused drag left the shape
  // where it was.
  EXPECT_GT(shape->localScale().x, scale.x);
  EXPECT_GT(shape->position().y, home.y);
  ReleaseAt(shape);
}

TEST_F(PausePanel, HomeAndRestartLoadTheirScenesAndLeaveTheBestScoreAlone) {
  struct Case {
    const char* button;
    const char* line;
    const char* scene;
  };
  const Case cases[] = {
      {"Button_Home", "SUIPanelPause -> onClickButtonHome", "Start"},
      {"Button_Restart", "SUIPanelPause -> onClickButtonRestart", "Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Reset();
    // Stored before Launch() so the game opens with a best score of 20.
    prefs->SetInt("MAX_SCORE", 20);
    Launch();
    // Since 35 beats 20, a button that wrongly saved the score would turn the checks below from 20
    // into 35.
    game().OnAddScore(35);  // past the best; only game over stores a best
    harness().StepSeconds(0.5);
    // Kept to compare addresses only; after a restart the manager it points to has been replaced,
    // so it must not be dereferenced.
    const SGameManager* before = SGameManager::Instance();

    Click("Panel_Game/Button_Pause");
    Click(std::string("Panel_Pause/") + c.button);
    harness().Step();

    EXPECT_EQ(log().Count(c.line), 1);
    EXPECT_EQ(engine().activeScene(), c.scene);
    // The fallback of -1 differs from 20, so a lost key fails as surely as a changed one.
    EXPECT_EQ(prefs->GetInt("MAX_SCORE", -1), 20);
    EXPECT_EQ(SPlayerData::Instance().bestScore(), 20);
    if (std::string(c.scene) == "Game") {
      EXPECT_NE(SGameManager::Instance(), before);
      EXPECT_EQ(game().currentScore(), 0);
      EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
      EXPECT_EQ(TextAt("Panel_Game/Panel_Score/Text_Current_Score"), "0");
      EXPECT_EQ(TextAt("Panel_Game/Panel_Score/Text_Best_Score"), "20");
      EXPECT_FALSE(Shown("Panel_Pause")) << "a fresh scene, its pause card hidden";
    } else {
      EXPECT_TRUE(Shown("Panel_Start"));
    }
    EXPECT_EQ(CurrentMusic(), "BGM") << "neither button touches the music";
    // The single start dates from the launch, so a second one would mean that loading the scene
    // had restarted the track.
    EXPECT_EQ(MusicStarts("BGM"), 1);
  }
}

// Every button logs its line and clicks when sound effects are on; with them off it still acts,
// silently.
TEST_F(PausePanel, EveryButtonLogsAndClicksOnlyWithSoundOn) {
  struct Case {
    const char* button;
    const char* line;
  };
  const Case cases[] = {
      {"Button_Play", "SUIPanelPause -> onClickButtonPlay"},
      {"Button_Home", "SUIPanelPause -> onClickButtonHome"},
      {"Button_Music", "SUIPanelPause -> onClickButtonMusic"},
      {"Button_Restart", "SUIPanelPause -> onClickButtonRestart"},
  };
  for (bool soundOn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.button) + (soundOn ? ", sound on" : ", sound off"));
      Reset();
      // The switch is stored as the text "True" or "False", and is written before Launch() so the
      // game opens with it.
      prefs->SetString("SOUND_ON", soundOn ? "True" : "False");
      Launch();
      Click("Panel_Game/Button_Pause");
      // Forgets what was played while opening the card, so the count below covers just the button
      // under test.
      fakes->device.ClearHistory();

      Click(std::string("Panel_Pause/") + c.button);

      EXPECT_EQ(log().Count(c.line), 1);
      EXPECT_EQ(EffectStarts("Button_Click"), soundOn ? 1 : 0);
    }
  }
}

TEST_F(PausePanel, MusicSwitchStoresShowsAndPlays) {
  Launch();
  ASSERT_EQ(CurrentMusic(), "BGM") << "the start screen started the music";
  SUIPanelPause* panel = Panel();
  ASSERT_NE(panel->onSprite, nullptr);
  // If both sprites were the same, the icon checks below would pass whichever one was shown.
  ASSERT_NE(panel->onSprite, panel->offSprite);
  EXPECT_EQ(MusicIcon(), panel->onSprite);
  Click("Panel_Game/Button_Pause");

  Click("Panel_Pause/Button_Music");
  EXPECT_EQ(prefs->GetString("MUSIC_ON", ""), "False");
  EXPECT_EQ(MusicIcon(), panel->offSprite);
  EXPECT_EQ(CurrentMusic(), "");
  EXPECT_TRUE(Shown("Panel_Pause")) << "the switch leaves the card open";

  Click("Panel_Pause/Button_Music");
  EXPECT_EQ(prefs->GetString("MUSIC_ON", ""), "True");
  EXPECT_EQ(MusicIcon(), panel->onSprite);
  EXPECT_EQ(CurrentMusic(), "BGM");
  // One start comes from the launch and one from switching back on, so the track is not merely
  // paused and resumed.
  EXPECT_EQ(MusicStarts("BGM"), 2) << "started again from its beginning";
  EXPECT_EQ(log().Count("SUIPanelPause -> onClickButtonMusic"), 2);
}

TEST_F(PausePanel, MusicIconFollowsTheStoredSwitchWhenTheGameOpens) {
  prefs->SetString("MUSIC_ON", "False");
  Launch();
  // No button has been pressed and the card is still hidden, so the icon must have been set from
  // the stored value during launch.
  EXPECT_EQ(MusicIcon(), Panel()->offSprite);
  EXPECT_EQ(CurrentMusic(), "");
}
