/*
 * Drives the game manager of a loaded game scene through scores, logic steps, game over, pause and
 * restart, and checks its state together with the events it raises. The calls take effect at once;
 * only the waiting task and the restart need frames to be stepped. Manager, player data and event
 * callbacks are reached through static accessors, so tests that register a local listener take it
 * off again, and the best score cases rebuild everything each round.
 */
#include "flow/SGameManager.h"

#include <gtest/gtest.h>

#include "flow/SPlayerData.h"
#include "support/GameFixture.h"

using namespace vorna;
using vorna::test::GameFixture;

namespace {
class GameManager : public GameFixture {};
}  // namespace

TEST_F(GameManager, AddScoreAnnouncesOldAndNewEvenForZero) {
  game().OnAddScore(17);
  game().OnAddScore(3);
  game().OnAddScore(0);
  EXPECT_EQ(scoreChanges, (std::vector<std::pair<int, int>>{{0, 17}, {17, 20}, {20, 20}}));
  EXPECT_EQ(game().currentScore(), 20);
}

TEST_F(GameManager, LogicFinishFiresBeforeTheStateChanges) {
  struct Probe {
    // Starts at a value the game is not in here, so an event that never fires fails the check.
    GameState seen = GameState::Total;
    void OnFinish(SEventManager::EVENT, const EventArgs&) { seen = SGameManager::Instance()->currentState(); }
  } probe;
  SEventManager::RegisterEvent(SEventManager::EVENT::LOGIC_FINISH_ONCE, {&probe, &Probe::OnFinish});
  game().OnSetShape(8, 8, Shape_Type::stInvaild, nullptr);  // no shape: only the state moves
  ASSERT_EQ(game().currentState(), GameState::Playing_ProcessLogic);
  game().OnLogicFinish();
  EXPECT_EQ(probe.seen, GameState::Playing_ProcessLogic);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
  SEventManager::UnregisterEvent(SEventManager::EVENT::LOGIC_FINISH_ONCE, {&probe, &Probe::OnFinish});
}

TEST_F(GameManager, BestScoreOnlyForAStrictlyHigherScore) {
  struct Case {
    int best, score;
    bool beaten;
  } cases[] = {{150, 150, false}, {150, 151, true}, {0, 0, false}, {10, 3, false}};
  for (const auto& c : cases) {
    // Each round starts over: callbacks dropped, a fresh store holding the old best, then a newly
    // loaded game.
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    SPlayerData::Instance().bestScore(c.best);
    engine().LoadSceneNow("Game");
    int results = 0;
    struct Counter {
      int* n;
      void On(SEventManager::EVENT, const EventArgs&) { ++*n; }
    } counter{&results};
    SEventManager::RegisterEvent(SEventManager::EVENT::UI_ACTIVE_RESULT, {&counter, &Counter::On});
    game().OnAddScore(c.score);
    game().OnGameOver();
    EXPECT_EQ(game().currentState(), GameState::GameOver);
    EXPECT_EQ(game().hasBeyondBestScore(), c.beaten) << c.best << " " << c.score;
    // 151 against 150 is stored, while 150 against 150 and 3 against 10 leave the old best.
    EXPECT_EQ(SPlayerData::Instance().bestScore(), c.beaten ? c.score : c.best);
    EXPECT_EQ(results, 1);  // no ad is ready: the result panel is raised all the same
    SEventManager::UnregisterEvent(SEventManager::EVENT::UI_ACTIVE_RESULT, {&counter, &Counter::On});
  }
}

TEST_F(GameManager, WaitStateEndsAtOnceOrWhenTheStateArrives) {
  auto* logic = engine().FindActive("LogicInstance");
  auto* gm = logic->GetComponent<SGameManager>();
  // The state is already reached, so the task ends inside StartTask, before any frame is stepped.
  TaskRef now = gm->StartTask(gm->WaitState(GameState::Playing_WaitOperation));
  EXPECT_TRUE(now.IsDone());
  TaskRef later = gm->StartTask(gm->WaitState(GameState::Playing_Pause));
  harness().Step(3);
  EXPECT_FALSE(later.IsDone());
  gm->OnPauseGame();
  harness().Step(1);
  EXPECT_TRUE(later.IsDone());
}

TEST_F(GameManager, RestartLoadsAFreshGameAndUnregistersTheOldOne) {
  SGameManager* first = SGameManager::Instance();
  // A callback left behind by the old manager would make the later count higher than this one.
  const auto before = SEventManager::CallbackCount(SEventManager::EVENT::LOGIC_DATA_READY);
  engine().LoadScene("Game");
  harness().Step(2);  // the frame that builds the new game and the one that starts it
  EXPECT_NE(SGameManager::Instance(), first);
  EXPECT_EQ(SEventManager::CallbackCount(SEventManager::EVENT::LOGIC_DATA_READY), before);
  EXPECT_EQ(game().currentScore(), 0);
  EXPECT_EQ(game().currentState(), GameState::Playing_WaitOperation);
}
