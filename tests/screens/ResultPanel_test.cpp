// The game-over card: what it shows when a game ends, whether it asks for a nickname, and its
// buttons, sharing through the recording share sheet among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/share/DevelopmentEditor.h"
#include "platform/share/ShareSheet.h"
#include "platform/share/UrlOpener.h"
#include "scenes/ui/UiKit.h"
#include "screens/GamePanelFixture.h"
#include "screens/SUIPanelResult.h"
#include "screens/StoreSettings.h"

using namespace vorna;
using vorna::test::GamePanelFixture;
using EVENT = SEventManager::EVENT;

namespace {

constexpr const char* kScore = "Panel_Result/Panel_Score/Text_Score";
constexpr const char* kBest = "Panel_Result/Panel_Score/Text_Best_Score";

}  // namespace

class ResultPanel : public GamePanelFixture {
 protected:
  // What the bus delivered to a listener of the test, and what the screen looked like then.
  struct Seen {
    // Filled by the two listeners below once Listen() has registered them; Listen() also sets it
    // back to these defaults.
    int nicknameAsks = 0;
    bool resultShownWhenAsked = false;
    std::vector<EventArgs> rankEvents;
  };
  Seen seen_;

  void OnNickname(EVENT, const EventArgs&) {
    ++seen_.nicknameAsks;
    // Read inside the callback, because a look at the screen after the event could not tell which
    // of the two cards came first.
    seen_.resultShownWhenAsked = Shown("Panel_Result");
  }
  // Keeps a copy of the arguments, so a test can look at them after the event has been delivered.
  void OnRank(EVENT, const EventArgs& args) { seen_.rankEvents.push_back(args); }

  // Registered after the scene's panels, so these hear each event after the panels did.
  void Listen() {
    seen_ = Seen();
    SEventManager::RegisterEvent(EVENT::UI_ACTIVE_INPUT_NICKNAME, {this, &ResultPanel::OnNickname});
    SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RANK, {this, &ResultPanel::OnRank});
  }
  // Ends the running game with `score` points, the way the board ends a turn.
  void EndGameWith(std::int32_t score) {
    // A score of 0 adds nothing at all, so the game ends with its score untouched.
    if (score > 0) game().OnAddScore(score);
    harness().StepSeconds(0.5);
    game().OnGameOver();
  }
  // Steps first and reads afterwards, so entry i holds the text after i + 1 frames: entry 44 is
  // 0.75 s, entry 89 is 1.5 s.
  std::vector<std::string> Watch(int frames) {
    std::vector<std::string> seen;
    for (int i = 0; i < frames; ++i) {
      harness().Step();
      seen.push_back(TextAt(kScore));
    }
    return seen;
  }
};

// 1.5 s is 90 frames at the harness's fixed step.
TEST_F(ResultPanel, GameOverCountsTheScoreUpShowsTheOldBestAndAsksForANicknameOnlyForANewBest) {
  struct Case {
    const char* name;
    std::int32_t best, score;
    bool newBest;
  };
  // 16777217 is 2^24 + 1, which a float rounds to 16777216, so a count-up that ended on a float
  // would stop one short. The best of 20000000 lies above it and keeps that case free of the
  // nickname card.
  const Case cases[] = {
      {"beats the best", 150, 180, true},
      {"equals the best", 150, 150, false},
      {"nothing scored", 0, 0, false},
      {"below the best, past what a float holds", 20000000, 16777217, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters for each case: clear the last one, store the best, launch so the game
    // starts with that best, then listen.
    Reset();
    prefs->SetInt("MAX_SCORE", c.best);
    Launch();
    Listen();
    ASSERT_FALSE(Shown("Panel_Result")) << "hidden while the game runs";

    EndGameWith(c.score);
    EXPECT_TRUE(Shown("Panel_Result"));
    // Ten frames more than the count-up takes, so the last entry also shows that the text stays
    // put once it has arrived.
    const std::vector<std::string> seen = Watch(100);

    EXPECT_EQ(seen_.nicknameAsks, c.newBest ? 1 : 0);
    if (c.newBest) {
      EXPECT_TRUE(seen_.resultShownWhenAsked) << "the nickname comes after the card is up";
    }
    EXPECT_EQ(Shown("Panel_Input_Nickname"), c.newBest);
    EXPECT_EQ(TextAt(kBest), std::to_string(c.best)) << "the best as it stood when the game began";

    int last = 0;
    for (const std::string& s : seen) {
      // Equal neighbours pass, as they must when the score is 0 and the text never changes. A text
      // that is not a number makes stoll throw, which fails the test.
      const long long v = std::stoll(s);
      EXPECT_GE(v, last) << "the count only rises";
      EXPECT_LE(v, c.score);
      last = static_cast<int>(v);
    }
    // Halfway the text must lie strictly between 0 and the score, and below 2 there is no whole
    // number in between.
    if (c.score > 1) {
      EXPECT_GT(std::stoll(seen[44]), 0) << "counting at 0.75 s";
      EXPECT_LT(std::stoll(seen[44]), c.score);
    }
    // Entry 88 is frame 89, the last one before 1.5 s. A score of 0 is left out because its text
    // equals the final one from the start.
    if (c.score > 0) {
      EXPECT_NE(seen[88], std::to_string(c.score)) << "not there before 1.5 s";
    }
    EXPECT_EQ(seen[89], std::to_string(c.score)) << "there at 1.5 s";
    EXPECT_EQ(seen.back(), std::to_string(c.score));
  }
}

TEST_F(ResultPanel, PlayAgainStartsANewGameWhoseResultShowsThePreviousGamesBest) {
  prefs->SetInt("MAX_SCORE", 100);
  Launch();
  // 130 beats the stored 100, so the nickname card lies over the result and has to be closed
  // before play again can be pressed.
  EndGameWith(130);
  harness().Step(2);
  ASSERT_TRUE(Shown("Panel_Input_Nickname"));
  Click("Panel_Input_Nickname/Button_Close");
  // Kept only to compare addresses with the new game's manager; it is not dereferenced after the
  // press.
  const SGameManager* first = SGameManager::Instance();

  Click("Panel_Result/Button_Play");
  harness().Step();
  EXPECT_EQ(log().Count("SUIPanelResult -> onClickButtonPlay"), 1);
  ASSERT_EQ(engine().activeScene(), "Game");
  ASSERT_NE(SGameManager::Instance(), first);
  EXPECT_EQ(game().currentScore(), 0);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  EXPECT_FALSE(Shown("Panel_Result"));
  // The new best of the finished game has already reached the display of the next one.
  EXPECT_EQ(TextAt("Panel_Game/Panel_Score/Text_Best_Score"), "130");

  // Ending at 0 cannot beat 130, so this result shows the carried-over best and no nickname card.
  EndGameWith(0);
  harness().StepSeconds(2);
  EXPECT_EQ(TextAt(kBest), "130");
  EXPECT_EQ(TextAt(kScore), "0");
  EXPECT_FALSE(Shown("Panel_Input_Nickname"));
}

// Every button logs, clicks when sound effects are on, and acts; the card stays up for all but
// play again.
TEST_F(ResultPanel, EachButtonLogsClicksAndActs) {
  struct Case {
    const char* button;
    const char* line;
  };
  const Case cases[] = {
      {"Button_Play", "SUIPanelResult -> onClickButtonPlay"},
      {"Button_Rank", "SUIPanelResult -> onClickButtonRank"},
      {"Button_Share", "SUIPanelResult -> onClickButtonShare"},
      {"Button_Good", "SUIPanelResult -> onClickButtonGood"},
  };
  const std::string storePage = std::string(StoreSettings::storeUrl) +
                                "/store/apps/details?id=" + std::string(StoreSettings::packageId);
  // Each pairing of sound setting and button gets a freshly launched game, eight in all, so no
  // press sees what an earlier one left behind.
  for (bool soundOn : {true, false}) {
    for (const Case& c : cases) {
      const std::string button = c.button;
      SCOPED_TRACE(button + (soundOn ? ", sound on" : ", sound off"));
      Reset();
      prefs->SetString("SOUND_ON", soundOn ? "True" : "False");
      // Well above the 40 points scored below, which keeps the nickname card from covering the
      // buttons.
      prefs->SetInt("MAX_SCORE", 500);
      Launch();
      Listen();
      EndGameWith(40);
      const SGameManager* ended = SGameManager::Instance();
      // Drops the sounds of the launch and the game, so the count below holds just the click of
      // this press.
      fakes->device.ClearHistory();

      Click("Panel_Result/" + button);
      // The press only starts some of the work: the share, for one, runs as a task on a later
      // frame.
      harness().Step(2);

      EXPECT_EQ(log().Count(c.line), 1);
      EXPECT_EQ(EffectStarts("Button_Click"), soundOn ? 1 : 0);
      EXPECT_EQ(SGameManager::Instance() != ended, button == "Button_Play")
          << "only play again starts a game";
      EXPECT_EQ(Shown("Panel_Result"), button != "Button_Play");
      EXPECT_EQ(seen_.rankEvents.size(), button == "Button_Rank" ? 1u : 0u);
      if (!seen_.rankEvents.empty()) {
        // The button asks for the rank card with an event that carries no arguments.
        EXPECT_TRUE(seen_.rankEvents[0].empty());
        EXPECT_TRUE(Shown("Panel_Rank"));
      }
      EXPECT_EQ(fakes->opener.Opened(),
                button == "Button_Good" ? std::vector<std::string>{storePage} : std::vector<std::string>{});
      // The null renderer keeps no pixels: the share is tried and given up with a warning.
      EXPECT_EQ(log().CountPrefix("SUIPanelResult -> ShareLogic() - no screenshot to share"),
                button == "Button_Share" ? 1 : 0);
      EXPECT_TRUE(fakes->shares.Calls().empty());
    }
  }
}

TEST_F(ResultPanel, ShareHandsTheDrawnScreenAndTheChallengeToTheShareSheetAndSavesNothing) {
  constexpr int kW = 360, kH = 640;
  prefs->SetInt("MAX_SCORE", 5000);  // no nickname card over the result
  Launch(kW, kH, vorna::test::Harness::Backend::Software);
  if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
  EndGameWith(900);
  // 0.3 s is 18 of the 90 frames of the count-up, so the share falls in the middle of it.
  harness().StepSeconds(0.3);
  ASSERT_NE(TextAt(kScore), "900") << "pressed while the count-up runs";

  Click("Panel_Result/Button_Share");
  harness().Step(3);

  ASSERT_EQ(fakes->shares.Calls().size(), 1u);
  const RecordingShareSheet::Call& call = fakes->shares.Calls()[0];
  EXPECT_EQ(call.text, "Can you beyond my score?");
  EXPECT_EQ(call.image.width, kW);
  EXPECT_EQ(call.image.height, kH);
  // An ASSERT, since the lines below index into this buffer: 360 * 640 * 3 = 691200 bytes.
  ASSERT_EQ(call.image.rgb.size(), static_cast<std::size_t>(kW) * kH * 3) << "RGB, no alpha";
  // A point on the card, left of everything on it: the picture shows the result card as drawn.
  const std::size_t at = (static_cast<std::size_t>(kH / 2) * kW + 34) * 3;
  const vorna::Color card = ui::palette::kCard;
  // The palette holds channels from 0 to 1, the picture bytes from 0 to 255; the tolerance of 3
  // leaves room for rounding.
  EXPECT_NEAR(call.image.rgb[at], card.r * 255, 3);
  EXPECT_NEAR(call.image.rgb[at + 1], card.g * 255, 3);
  EXPECT_NEAR(call.image.rgb[at + 2], card.b * 255, 3);

  EXPECT_FALSE(std::filesystem::exists(dataDir->Path() / "screenshot.png")) << "sharing never saves";
  EXPECT_EQ(log().CountPrefix("SUtil.CaptureScreenShot -> SavePath"), 0);

  // Together with the 0.3 s before the press this passes the 1.5 s the count-up needs.
  harness().StepSeconds(1.5);
  EXPECT_EQ(TextAt(kScore), "900") << "the count-up went on";
}

TEST_F(ResultPanel, ShareDoesNothingInTheEditorOrWhenTheSceneGoesFirst) {
  prefs->SetInt("MAX_SCORE", 5000);
  Launch(360, 640, vorna::test::Harness::Backend::Software);
  if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
  EndGameWith(10);

  // A static switch that outlives the press, so it is turned off again before the second half. The
  // checks in between are EXPECTs, which do not leave the test early.
  DevelopmentEditor::SetRunning(true);
  Click("Panel_Result/Button_Share");
  harness().Step(3);
  EXPECT_EQ(log().Count("SUIPanelResult -> ShareLogic() - Please Share On Your Phone."), 1);
  EXPECT_TRUE(fakes->shares.Calls().empty());
  DevelopmentEditor::SetRunning(false);
  harness().StepSeconds(0.3);  // a press of its own, not the second tap of a double tap

  // Pressed, then the scene is replaced before the task's frame comes: the task dies with the card.
  Click("Panel_Result/Button_Share");
  // No frame is stepped between the press and the load, so the share task gets no chance to run.
  engine().LoadSceneNow("Game");
  harness().Step(3);
  EXPECT_TRUE(fakes->shares.Calls().empty());
  // Both presses reached the button, so the empty list of shares is not down to a missed click.
  EXPECT_EQ(log().Count("SUIPanelResult -> onClickButtonShare"), 2);
}

TEST_F(ResultPanel, WithoutAShareSheetOrOpenerTheButtonsOnlyWarn) {
  prefs->SetInt("MAX_SCORE", 5000);
  Launch(360, 640, vorna::test::Harness::Backend::Software);
  if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
  // Done after Launch(), so the panel is already up when both services go away and has to notice
  // at the press.
  vorna::ShareSheet::SetCurrent(nullptr);
  vorna::UrlOpener::SetCurrent(nullptr);
  EndGameWith(10);
  // Counted before the presses so that earlier warnings do not matter; the total must then grow by
  // exactly two, one for each button.
  const std::size_t warnings = log().Texts(LogLevel::Warning).size();

  Click("Panel_Result/Button_Share");
  harness().Step(3);
  Click("Panel_Result/Button_Good");

  EXPECT_EQ(log().Texts(LogLevel::Warning).size(), warnings + 2);
  EXPECT_TRUE(fakes->shares.Calls().empty());
  EXPECT_TRUE(fakes->opener.Opened().empty());
  EXPECT_TRUE(Shown("Panel_Result"));
}

TEST_F(ResultPanel, TheCardLeavesNoHudTextAroundItAtEveryPhoneSize) {
  struct Size {
    int w, h;
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornaline_screens";
  std::filesystem::create_directories(dir);
  for (Size size : {Size{540, 960}, Size{1125, 2436}, Size{1536, 2048}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    Reset();
    prefs->SetInt("MAX_SCORE", 90000);  // no nickname card over the result
    Launch(size.w, size.h, vorna::test::Harness::Backend::Software);
    if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
    harness().Step();
    // Seeing the text here first shows that the path is right, so its absence later means the
    // display was hidden.
    ASSERT_TRUE(Shown("Panel_Game/Panel_Score/Text_Current_Score")) << "the HUD is up while the game runs";
    EndGameWith(85759);
    // Past the 1.5 s count-up, so the saved picture shows the final score.
    harness().StepSeconds(2);
    ASSERT_TRUE(Shown("Panel_Result"));
    for (const char* hud : {"Panel_Game/Panel_Score/Text_Current_Score",
                            "Panel_Game/Panel_Score/Text_Best_Score", "Panel_Game/Button_Pause"})
      EXPECT_FALSE(Shown(hud)) << hud << " is drawn beside the game-over card";
    ImageRGB img;
    // The pictures are kept for a person to look at, as result_over_hud_540x960.png and so on; the
    // test itself checks only that reading and saving succeed, not what the pixels show.
    ASSERT_TRUE(harness().renderer().ReadPixels({0, 0, size.w, size.h}, img));
    ASSERT_TRUE(SavePng(
        img, (dir / ("result_over_hud_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png"))
                 .string()));
  }
}
