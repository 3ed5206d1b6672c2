// Quick double taps on the buttons that hide their panel: the second tap must not press the control
// that the panel covered, in the panel's own scene or in the one its button loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIRect.h"
#include "screens/GamePanelFixture.h"
#include "screens/StartFixture.h"

using namespace vorna;

namespace {

Vec2 CentreOf(SceneObject* obj) {
  auto* rect = obj ? obj->GetComponent<UIRect>() : nullptr;
  auto r = rect ? rect->ScreenRect() : std::nullopt;
  return r ? Vec2{r->x + r->w / 2, r->y + r->h / 2} : Vec2{-1, -1};
}

// A press and a release at one screen point, a frame each: the fastest tap a window reports.
void TapAt(test::Harness& h, Vec2 p) {
  h.engine().PushPointer({PointerPhase::Down, 0, p});
  h.Step();
  h.engine().PushPointer({PointerPhase::Up, 0, p});
  h.Step();
}

// The click handlers that ran, by their log lines ("SUIPanelPause -> onClickButtonPlay").
std::vector<std::string> Clicks(LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.Texts())
    if (line.find(" -> onClickButton") != std::string::npos ||
        line.find(" -> OnClickButton") != std::string::npos)
      out.push_back(line);
  return out;
}

// One button that hides its panel, how to get its panel open, and what lies beneath it: the click
// a later, unhurried tap at the same point makes once the panel is gone ("" when nothing is there).
template <typename Fixture>
struct HidingButton {
  const char* name;
  std::function<void(Fixture&)> open;
  const char* button;
  const char* handler;
  const char* beneath;
};

}  // namespace

class TapThroughInGame : public test::GamePanelFixture {
 public:
  using GamePanelFixture::Click;
  using GamePanelFixture::fakes;
  using GamePanelFixture::Find;
  using GamePanelFixture::harness;
  using GamePanelFixture::log;
  void OpenPause() { Click("Panel_Game/Button_Pause"); }
  // Game over with `score` points; a score above the stored best asks for a nickname.
  void EndGame(std::int32_t score) {
    if (score > 0) game().OnAddScore(score);
    harness().StepSeconds(0.5);
    game().OnGameOver();
    harness().StepSeconds(1.5);
  }
  void TypeNickname(const std::string& text) {
    SceneObject* field = Find("Panel_Input_Nickname/InputField_Nickname");
    ASSERT_NE(field, nullptr);
    Click("Panel_Input_Nickname/InputField_Nickname");
    for (Overlay* o : std::vector<Overlay*>(engine().overlays())) o->OnTextInput(text);
    harness().Step();
  }

  void Check(const std::vector<HidingButton<TapThroughInGame>>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Reset();
      prefs->SetInt("MAX_SCORE", 100);
      Launch();
      c.open(*this);
      harness().StepSeconds(0.5);  // a player who opened the panel and read it
      SceneObject* button = Find(c.button);
      ASSERT_TRUE(button && button->activeInHierarchy()) << c.button;
      const Vec2 at = CentreOf(button);
      log().Clear();
      TapAt(harness(), at);
      TapAt(harness(), at);
      harness().StepSeconds(0.5);
      EXPECT_EQ(Clicks(log()), std::vector<std::string>{c.handler}) << "the second tap pressed something";

      // The same point, tapped again at leisure, reaches what was beneath: the case has teeth.
      log().Clear();
      TapAt(harness(), at);
      harness().Step();
      const std::vector<std::string> later = Clicks(log());
      EXPECT_EQ(later.empty() ? std::string() : later.front(), c.beneath);
    }
  }
};

TEST_F(TapThroughInGame, SecondTapOnAButtonThatHidesItsPanelPressesNothing) {
  using T = TapThroughInGame;
  Check({
      {"pause: continue", [](T& t) { t.OpenPause(); }, "Panel_Pause/Button_Play",
       "SUIPanelPause -> onClickButtonPlay", ""},
      {"rank over the result: close",
       [](T& t) {
         t.EndGame(0);
         t.Click("Panel_Result/Button_Rank");
       },
       "Panel_Rank/Button_Close", "UIPanelRank -> onClickButtonClose", ""},
      {"nickname: close", [](T& t) { t.EndGame(500); }, "Panel_Input_Nickname/Button_Close",
       "UIPanelInputNickname -> OnClickButtonClose", ""},
      {"nickname: OK with a good name",
       [](T& t) {
         t.EndGame(500);
         t.TypeNickname("Ada7");
       },
       "Panel_Input_Nickname/Button_OK", "UIPanelInputNickname -> OnClickButtonOK",
       "SUIPanelResult -> onClickButtonShare"},
      {"result: play again", [](T& t) { t.EndGame(0); }, "Panel_Result/Button_Play",
       "SUIPanelResult -> onClickButtonPlay", ""},
      {"pause: home", [](T& t) { t.OpenPause(); }, "Panel_Pause/Button_Home",
       "SUIPanelPause -> onClickButtonHome", ""},
  });
}

class TapThroughOnStart : public test::StartFixture {
 public:
  using StartFixture::Click;
  using StartFixture::fakes;
  using StartFixture::Find;
  using StartFixture::harness;
  using StartFixture::log;
};

TEST_F(TapThroughOnStart, SecondTapOnAButtonThatHidesItsPanelPressesNothing) {
  using T = TapThroughOnStart;
  const std::vector<HidingButton<T>> cases = {
      {"settings: close", [](T& t) { t.Click("Panel_Start/Button_Settings"); }, "Panel_Settings/Button_Close",
       "SUIPanelSettings -> onClickButtonClose", ""},
      {"rank: close", [](T& t) { t.Click("Panel_Start/Button_Rank"); }, "Panel_Rank/Button_Close",
       "UIPanelRank -> onClickButtonClose", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Launch();
    c.open(*this);
    harness().StepSeconds(0.5);
    SceneObject* button = Find(c.button);
    ASSERT_TRUE(button && button->activeInHierarchy()) << c.button;
    const Vec2 at = CentreOf(button);
    log().Clear();
    TapAt(harness(), at);
    TapAt(harness(), at);
    harness().StepSeconds(0.5);
    EXPECT_EQ(Clicks(log()), std::vector<std::string>{c.handler});
    EXPECT_EQ(engine().activeScene(), "Start");
    log().Clear();
    TapAt(harness(), at);
    const std::vector<std::string> later = Clicks(log());
    EXPECT_EQ(later.empty() ? std::string() : later.front(), c.beneath);
  }
}

namespace {

// One button whose action leaves the game or writes a file, and how many times that happened so
// far (pictures handed to the share sheet, pages opened).
template <typename Fixture>
struct LeavingButton {
  const char* name;
  const char* button;
  const char* handler;
  std::function<std::size_t(Fixture&)> done;
};

// A double tap acts once; a tap once the moment has passed acts again, so the button is not
// simply dead after its first click.
template <typename Fixture>
void CheckOncePerPressAndSettle(Fixture& t, const LeavingButton<Fixture>& c) {
  SceneObject* button = t.Find(c.button);
  ASSERT_TRUE(button && button->activeInHierarchy()) << c.button;
  const Vec2 at = CentreOf(button);
  const std::size_t before = c.done(t);
  t.log().Clear();
  TapAt(t.harness(), at);
  TapAt(t.harness(), at);
  t.harness().StepSeconds(0.5);
  EXPECT_EQ(Clicks(t.log()), std::vector<std::string>{c.handler}) << "the second tap acted";
  EXPECT_EQ(c.done(t), before + 1);

  t.log().Clear();
  TapAt(t.harness(), at);
  t.harness().StepSeconds(0.2);
  EXPECT_EQ(Clicks(t.log()), std::vector<std::string>{c.handler});
  EXPECT_EQ(c.done(t), before + 2);
}

}  // namespace

TEST_F(TapThroughInGame, ADoubleTapOnAButtonThatLeavesTheGameActsOnce) {
  using T = TapThroughInGame;
  const std::vector<LeavingButton<T>> cases = {
      {"result: share", "Panel_Result/Button_Share", "SUIPanelResult -> onClickButtonShare",
       [](T& t) { return t.fakes->shares.Calls().size(); }},
      {"result: rate", "Panel_Result/Button_Good", "SUIPanelResult -> onClickButtonGood",
       [](T& t) { return t.fakes->opener.Opened().size(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    prefs->SetInt("MAX_SCORE", 100);
    // Drawn pixels: the share sheet gets a picture only of a frame that was drawn.
    Launch(540, 960, test::Harness::Backend::Software);
    if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
    EndGame(0);
    harness().StepSeconds(0.5);
    CheckOncePerPressAndSettle<T>(*this, c);
  }
}

TEST_F(TapThroughOnStart, ADoubleTapOnAButtonThatLeavesTheGameActsOnce) {
  using T = TapThroughOnStart;
  Reset();
  Launch();
  harness().StepSeconds(0.5);
  CheckOncePerPressAndSettle<T>(
      *this, {"start: more games", "Panel_Start/Button_MoreGame", "SUIPanelStart -> onClickButtonMoreGame",
              [](T& t) { return t.fakes->opener.Opened().size(); }});
}
