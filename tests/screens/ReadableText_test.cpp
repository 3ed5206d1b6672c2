// At the smallest window the desktop allows, every text of every card is drawn at a size a player
// can read, on a slim, a tall and a squat screen of that size.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Window.h"
#include "flow/SEventManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIText.h"
#include "screens/GamePanelFixture.h"
#include "screens/StartFixture.h"

using namespace vorna;
using EVENT = SEventManager::EVENT;

namespace {

// Below this many pixels of font height a label stops being readable.
constexpr int kReadablePixels = 10;

struct SmallScreen {
  int w, h;
};
const SmallScreen kSmallest[] = {
    {kMinWindowWidth, kMinWindowHeight},
    {kMinWindowWidth, 2 * kMinWindowHeight},
    {3 * kMinWindowWidth, kMinWindowHeight},
};

// Walks depth first, a parent before its children, and turns back at an inactive object, so the
// whole subtree of a hidden card is left out. It appends to `out` without clearing it.
void CollectDrawnTexts(SceneObject* obj, std::vector<UIText*>& out) {
  if (!obj->activeSelf()) return;
  if (auto* text = obj->GetComponent<UIText>()) out.push_back(text);
  for (SceneObject* child : obj->Children()) CollectDrawnTexts(child, out);
}

// Every text drawn in the last frame that shows something, with its size in pixels.
void ExpectEveryTextReadable(Engine& engine, const char* what) {
  SCOPED_TRACE(what);
  SceneObject* canvas = engine.FindActive("Canvas");
  ASSERT_NE(canvas, nullptr);
  std::vector<UIText*> texts;
  CollectDrawnTexts(canvas, texts);
  int checked = 0;
  for (UIText* t : texts) {
    // A text that shows nothing has no size to judge, so it is neither measured nor counted.
    if (t->shownText().empty()) continue;
    ++checked;
    EXPECT_GE(t->shownPixelSize(), kReadablePixels) << t->gameObject()->Path() << " \"" << t->shownText()
                                                    << "\" is drawn at " << t->shownPixelSize() << " px";
  }
  // Without this count the check would pass on a screen where the walk found no text at all.
  EXPECT_GT(checked, 0) << "no text was drawn";
}

std::string TwelveRows() {
  nlohmann::json list = nlohmann::json::array();
  // Ranks run from 1 to 12, names from Player0 to Player11, and scores fall from 99999 to 99988,
  // so every row carries a five-digit score.
  for (int i = 0; i < 12; ++i)
    list.push_back(
        {{"PlayerRank", i + 1}, {"PlayerName", "Player" + std::to_string(i)}, {"PlayerScore", 99999 - i}});
  return nlohmann::json{{"RankInfoList", list}}.dump();
}

}  // namespace

class ReadableOnStart : public test::StartFixture {};

TEST_F(ReadableOnStart, EveryTextOfTheStartScreenAndItsCardsAtTheSmallestWindow) {
  for (SmallScreen s : kSmallest) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Reset();
    Launch(s.w, s.h, test::Harness::Backend::Software);
    // The skip leaves the whole test, so the remaining sizes are not tried either.
    if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
    harness().StepSeconds(0.5);
    ExpectEveryTextReadable(engine(), "start");
    SEventManager::FireEvent(EVENT::UI_ACTIVE_SETTING);
    harness().StepSeconds(0.5);
    ExpectEveryTextReadable(engine(), "settings");
    // Hidden by hand so that the walk for "rank" does not measure the settings texts a second
    // time.
    Find("Panel_Settings")->SetActive(false);
    SEventManager::FireEvent(EVENT::UI_ACTIVE_RANK);
    // Plays the server's answer over the event bus, which gives the rank card rows to measure
    // without any network.
    SEventManager::FireEvent(EVENT::HTTP_QUERY_RECORD_RESPOND, {TwelveRows()});
    harness().StepSeconds(0.5);
    ExpectEveryTextReadable(engine(), "rank");
  }
}

class ReadableInGame : public test::GamePanelFixture {};

TEST_F(ReadableInGame, EveryTextOfTheGameAndItsCardsAtTheSmallestWindow) {
  for (SmallScreen s : kSmallest) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Reset();
    // The 250 points added below beat this best, which is what brings up the nickname card along
    // with the result.
    prefs->SetInt("MAX_SCORE", 100);
    Launch(s.w, s.h, test::Harness::Backend::Software);
    if (!harness().renderer().DrawsPixels()) GTEST_SKIP() << "no software renderer on this machine";
    harness().StepSeconds(0.5);
    ExpectEveryTextReadable(engine(), "HUD");
    SEventManager::FireEvent(EVENT::UI_ACTIVE_PAUSE);
    harness().StepSeconds(0.5);
    ExpectEveryTextReadable(engine(), "pause");
    Find("Panel_Pause")->SetActive(false);
    game().OnAddScore(250);
    harness().StepSeconds(0.5);
    game().OnGameOver();
    // Longer than the 1.5 s count-up, so the score is measured with all its digits.
    harness().StepSeconds(2);
    ExpectEveryTextReadable(engine(), "result and nickname");
  }
}
