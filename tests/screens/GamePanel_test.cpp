// The HUD above the board: what it shows when a game starts, how it counts the score up, its pause
// button, and where it sits on screens of different shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIRect.h"
#include "scenes/ui/UiKit.h"
#include "screens/GamePanelFixture.h"

using namespace vorna;
using vorna::test::GamePanelFixture;
using EVENT = SEventManager::EVENT;

namespace {

// Both paths start below "Canvas", as TextAt and Find expect.
constexpr const char* kCurrent = "Panel_Game/Panel_Score/Text_Current_Score";
constexpr const char* kBest = "Panel_Game/Panel_Score/Text_Best_Score";

// A plain function is registered on the bus, so what it receives is kept in a global. That
// outlives Reset, and a test must clear it before counting.
std::vector<EventArgs> g_pauseEvents;
void OnPause(EVENT, const EventArgs& args) {
  g_pauseEvents.push_back(args);
}

}  // namespace

class GamePanel : public GamePanelFixture {
 protected:
  // The score text after each of `frames` frames.
  std::vector<std::string> Watch(int frames) {
    // Entry i is the text after frame i + 1, so a count-up of 24 frames ends in entry 23.
    std::vector<std::string> seen;
    for (int i = 0; i < frames; ++i) {
      harness().Step();
      seen.push_back(TextAt(kCurrent));
    }
    return seen;
  }
};

TEST_F(GamePanel, StartsWithTheGamesScoreAndTheStoredBestAndKeepsTheBestDuringPlay) {
  prefs->SetInt("MAX_SCORE", 30);
  Launch();
  EXPECT_EQ(TextAt(kCurrent), "0");
  EXPECT_EQ(TextAt(kBest), "30");

  // The score passes the best: the HUD counts up, the best it shows stays as it was.
  game().OnAddScore(45);
  // One second is well past the 0.4 s count-up, so the text has settled.
  harness().StepSeconds(1);
  EXPECT_EQ(TextAt(kCurrent), "45");
  EXPECT_EQ(TextAt(kBest), "30");
}

// 0.4 s is 24 frames at the harness's fixed step.
TEST_F(GamePanel, CountsUpInWholeNumbersRoundedDownAndEndsOnTheNewScore) {
  Launch();
  game().OnAddScore(10);
  harness().StepSeconds(1);
  ASSERT_EQ(TextAt(kCurrent), "10");

  game().OnAddScore(17);  // the board's report: SCORE_CHANGE [10, 27]
  const std::vector<std::string> seen = Watch(30);
  int last = 10;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const int shown = std::stoi(seen[i]);
    EXPECT_EQ(seen[i], std::to_string(shown)) << "a whole number, nothing after it";
    EXPECT_GE(shown, last) << "the count only rises";
    EXPECT_LE(shown, 27);
    last = shown;
  }
  // Entry 10 is frame 11 of 24, where the text must have left 10 and not yet reached 27.
  EXPECT_LT(std::stoi(seen[10]), 27) << "still counting a third of the way in";
  EXPECT_GT(std::stoi(seen[10]), 10);
  // Entry 22 is frame 23. An even count would stand at 10 + 17 * 23 / 24 = 26.29 there, which
  // rounds down to 26; rounding to nearest could reach the end too soon in other cases, such as 0
  // to 1 below.
  EXPECT_NE(seen[22], "27") << "not there before 0.4 s";
  EXPECT_EQ(seen[23], "27") << "there at 0.4 s";
  EXPECT_EQ(seen.back(), "27");
}

// Rounding down shows in the last step before the end; a large score must end exactly, though a
// float cannot hold it.
TEST_F(GamePanel, CountUpEdgesOfRoundingAndRange) {
  struct Case {
    std::int32_t from, to;
    const char* before;  // shown in the frame just before 0.4 s
  };
  // From 0 to 1 the text must stay at 0 for 23 frames. 16777217 is 2^24 + 1, the first whole
  // number a float cannot hold, so a float result would end one short. The third case ends at the
  // largest 32-bit value, and its null skips the exact check and leaves the range check. The last
  // case has nothing to count.
  const Case cases[] = {
      {0, 1, "0"},
      {16777216, 16777217, "16777216"},
      {2147483600, 2147483647, nullptr},
      {40, 40, "40"},
  };
  Launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    // Lets the previous case's count-up finish, so that it cannot write into this one.
    harness().StepSeconds(1);
    // Fired straight on the bus, so the pair need not match the game's own score.
    SEventManager::FireEvent(EVENT::SCORE_CHANGE, {c.from, c.to});
    const std::vector<std::string> seen = Watch(24);
    if (c.before) {
      // The value is expected in all 23 frames before the end, not just in the last of them.
      for (int i = 0; i < 23; ++i) EXPECT_EQ(seen[i], c.before) << "frame " << i + 1;
    }
    for (const std::string& s : seen) {
      // Parsed wider than the score, so a text beyond the 32-bit range fails the comparison
      // instead of the parse.
      const long long v = std::stoll(s);
      EXPECT_GE(v, c.from);
      EXPECT_LE(v, c.to);
    }
    EXPECT_EQ(seen.back(), std::to_string(c.to));
  }
}

TEST_F(GamePanel, AChangeDuringACountUpStartsItsOwnAndTheLastOneWins) {
  Launch();
  SEventManager::FireEvent(EVENT::SCORE_CHANGE, {10, 27});
  std::vector<std::string> seen = Watch(12);
  ASSERT_LT(std::stoi(seen.back()), 27) << "the first count-up is still running";

  // The second count starts from its event's own 27, not from the lower number on screen. The
  // first still has 12 of its 24 frames to go, so both would be due to write for a while.
  SEventManager::FireEvent(EVENT::SCORE_CHANGE, {27, 47});
  const std::vector<std::string> after = Watch(40);
  int last = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const int shown = std::stoi(after[i]);
    EXPECT_GE(shown, 27) << "frame " << i + 1 << ": the later count-up has the last word";
    // The first count would reach 27 around frame 12 here, when the second is already past it. A
    // stray write of that 27 would pass the check above but make the number fall, which this one
    // catches.
    EXPECT_GE(shown, last) << "frame " << i + 1 << ": the end of the first never shows through";
    last = shown;
  }
  EXPECT_EQ(after[23], "47") << "0.4 s after the second change";
  EXPECT_EQ(after.back(), "47");
}

TEST_F(GamePanel, ACountUpCutShortByASceneLoadLeavesTheNewSceneAlone) {
  Launch();
  game().OnAddScore(500);
  // Five of the 24 frames have run, so the count-up is alive when the scene is replaced.
  harness().Step(5);
  ASSERT_NE(TextAt(kCurrent), "500") << "still counting";

  // Restart through the pause panel: the old HUD and its text go while the count-up runs.
  Click("Panel_Game/Button_Pause");
  Click("Panel_Pause/Button_Restart");
  harness().Step();
  ASSERT_EQ(engine().activeScene(), "Game");
  ASSERT_EQ(game().currentScore(), 0) << "a new game";
  // Forty frames outlast what was left of the old count-up, so a late write of its score would be
  // seen.
  for (int i = 0; i < 40; ++i) {
    harness().Step();
    ASSERT_EQ(TextAt(kCurrent), "0") << "frame " << i + 1;
  }
  EXPECT_TRUE(log().Texts(LogLevel::Error).empty());
}

TEST_F(GamePanel, PauseButtonRaisesThePauseEventWithAClickThatFollowsTheSoundSwitch) {
  for (bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on" : "sound off");
    // The switch is stored before Launch, so the two settings need separate launches.
    Reset();
    prefs->SetString("SOUND_ON", soundOn ? "True" : "False");
    Launch();
    g_pauseEvents.clear();
    // Registered after Launch because Reset also resets the bus and would drop an earlier
    // callback.
    SEventManager::RegisterEvent(EVENT::UI_ACTIVE_PAUSE, &OnPause);
    // Leaves just the sounds started by the click below to be counted.
    fakes->device.ClearHistory();
    // Read before the tap, so the check further down is about the state in which the button was
    // pressed.
    const GameState before = game().currentState();

    Click("Panel_Game/Button_Pause");

    EXPECT_EQ(log().Count("SUIPanelGame -> onClickButtonPause"), 1);
    EXPECT_EQ(EffectStarts("Button_Click"), soundOn ? 1 : 0);
    ASSERT_EQ(g_pauseEvents.size(), 1u);
    EXPECT_TRUE(g_pauseEvents[0].empty());
    EXPECT_EQ(before, GameState::Playing_WaitOperation);
    SEventManager::UnregisterEvent(EVENT::UI_ACTIVE_PAUSE, &OnPause);
  }
}

// The HUD sits above the board on every screen shape, never over the board or off the screen, and
// every button of the game's panels is at least a fingertip wide.
TEST_F(GamePanel, LayoutKeepsOffTheBoardAndButtonsStayTappable) {
  struct Size {
    int w, h;
  };
  // Height over width runs from 1 at 800x800 to about 2.22 at 720x1600.
  const Size sizes[] = {{540, 960}, {1080, 1920}, {1125, 2436}, {720, 1600}, {1536, 2048}, {800, 800}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Reset();
    Launch(s.w, s.h);
    SceneObject* frame = engine().FindActive("Board_Frame");
    ASSERT_NE(frame, nullptr);
    // The frame's position is its middle, so half its height is added to get the top edge in world
    // units.
    const float frameTop = frame->position().y + frame->GetComponent<SpriteRenderer>()->size().y / 2;
    // Screen y grows downwards, so the HUD is clear of the board when its lower edge is at or
    // below this number.
    const float boardTopOnScreen = engine().mainCamera()->WorldToScreenPoint({0, frameTop, 0}).y;
    ASSERT_GT(boardTopOnScreen, 0);

    for (const char* path : {"Panel_Game/Button_Pause", "Panel_Game/Panel_Score/Image_Best_BG",
                             "Panel_Game/Panel_Score/Text_Best_Score", kCurrent}) {
      SCOPED_TRACE(path);
      std::optional<RectF> r = Find(path)->GetComponent<UIRect>()->ScreenRect();
      ASSERT_TRUE(r.has_value());
      EXPECT_GE(r->x, 0);
      EXPECT_GE(r->y, 0);
      EXPECT_LE(r->x + r->w, s.w + 0.5f);
      EXPECT_LE(r->y + r->h, boardTopOnScreen) << "reaches over the board";
    }

    SceneObject* canvas = engine().FindActive("Canvas");
    // The minimum is in canvas units and the rectangles are in pixels, so it is multiplied by the
    // canvas scale. Half a pixel is left for rounding.
    const float minTouch = ui::kMinTouch * canvas->GetComponent<UICanvas>()->scale() - 0.5f;
    for (const char* panel : {"Panel_Game", "Panel_Pause", "Panel_Result"}) {
      SceneObject* root = Find(panel);
      // A hidden panel is switched on to be measured and put back afterwards, so that the next one
      // is measured with the others as they were.
      const bool wasActive = root->activeSelf();
      root->SetActive(true);
      std::vector<SceneObject*> stack{root};
      int buttons = 0;
      while (!stack.empty()) {
        SceneObject* obj = stack.back();
        stack.pop_back();
        // Children are pushed before the button test, so buttons nested at any depth are reached,
        // even below another button.
        for (SceneObject* child : obj->Children()) stack.push_back(child);
        if (!obj->GetComponent<UIButton>()) continue;
        ++buttons;
        std::optional<RectF> r = obj->GetComponent<UIRect>()->ScreenRect();
        ASSERT_TRUE(r.has_value()) << obj->Path();
        EXPECT_GE(r->w, minTouch) << obj->Path();
        EXPECT_GE(r->h, minTouch) << obj->Path();
        EXPECT_GE(r->x, 0) << obj->Path();
        EXPECT_GE(r->y, 0) << obj->Path();
        EXPECT_LE(r->x + r->w, s.w + 0.5f) << obj->Path();
        EXPECT_LE(r->y + r->h, s.h + 0.5f) << obj->Path();
      }
      // The count keeps the checks above from passing on a panel where no button was found.
      EXPECT_EQ(buttons, std::string(panel) == "Panel_Game" ? 1 : 4) << panel;
      root->SetActive(wasActive);
    }
  }
}
