/*
 * Runs one game as a small state machine that waits for a drop, resolves it, and can be paused or
 * over. A restart leaves it in WaitForStart until LOGIC_DATA_READY arrives and opens play.
 * OnSetShape then hands each drop to the board, and the turn closes through OnLogicFinish, which
 * reopens input, or OnGameOver, which records the best score. Score changes, finished turns and
 * the result panel are announced as events.
 */
#include "flow/SGameManager.h"

#include "board/SLogicManager.h"
#include "flow/SPlayerData.h"
#include "online/SADSManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

using vorna::Log;
using EVENT = SEventManager::EVENT;

const char* GameStateName(GameState state) {
  switch (state) {
    case GameState::Invaild:
      return "Invaild";
    case GameState::WaitForStart:
      return "WaitForStart";
    case GameState::Playing_WaitOperation:
      return "Playing_WaitOperation";
    case GameState::Playing_ProcessLogic:
      return "Playing_ProcessLogic";
    case GameState::Playing_Pause:
      return "Playing_Pause";
    case GameState::GameOver:
      return "GameOver";
    case GameState::Total:
      return "Total";
  }
  // Reached only by a value outside the enumerators, such as a cast 7.
  return "?";
}

void SGameManager::Awake() {
  _instance = this;
  _hasBeyondBestScore = false;
  _logicDataReady = false;
  _currentState = GameState::Invaild;
  _currentScore = 0;
  if (_nextSeed) {
    vorna::Random::Seed(*_nextSeed);
    *_nextSeed += 1;
  } else {
    // One of 1000 seeds, from the millisecond of the clock.
    vorna::Random::Seed(static_cast<std::uint32_t>(vorna::Clock::MillisecondOfSecond()));
  }
}

void SGameManager::Start() {
  // Registered before the restart, which resets the board's shape, so a LOGIC_DATA_READY raised
  // during that call is not missed.
  RegisterEvent();
  OnRestartGame();
}

// If another instance's Awake has already run, _instance points to that one and is left alone.
void SGameManager::OnDestroy() {
  UnRegisterEvent();
  // Out of "Game" there is no game: a pointer to this one would dangle.
  if (_instance == this) _instance = nullptr;
}

void SGameManager::RegisterEvent() {
  SEventManager::RegisterEvent(EVENT::LOGIC_DATA_READY, {this, &SGameManager::EventCallBackLogicDataReady});
}

void SGameManager::UnRegisterEvent() {
  SEventManager::UnregisterEvent(EVENT::LOGIC_DATA_READY, {this, &SGameManager::EventCallBackLogicDataReady});
}

void SGameManager::OnRestartGame() {
  Log::Info("SGameManager -> OnRestartGame");
  _hasBeyondBestScore = false;
  _logicDataReady = false;
  _resolvingDrop = false;
  _currentState = GameState::WaitForStart;
  _currentScore = 0;
  // Must come last: if the ready event fires inside this call, the state it sets would be
  // overwritten by the resets above.
  tryEnterPlayingState();
}

// Runs twice per game: after a restart the flag is false, so the board is asked for a reset and
// the state stays put; the ready event then sets the flag and calls again to open play.
void SGameManager::tryEnterPlayingState() {
  if (!_logicDataReady) {
    if (auto* board = gameObject()->GetComponent<SLogicManager>()) board->ResetMainShape();
    return;
  }
  _currentState = GameState::Playing_WaitOperation;
  Log::Debug("SGameManager -> Enter Playing_WaitClick State ... ...");
}

void SGameManager::EventCallBackLogicDataReady(EVENT, const EventArgs&) {
  Log::Debug("SGameManager -> EventCallBackLogicDataReady");
  _logicDataReady = true;
  tryEnterPlayingState();
}

void SGameManager::OnSetShape(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                              vorna::SceneObject* oneShape) {
  Log::Debug("SGameManager -> OnSetShape LogPos({0}, {1}) - ShapType:{2}", horizontalPos, verticalPos,
             shapeType);
  // State and flag are set before the board is called, so an OnLogicFinish or OnGameOver made from
  // within TrySetShape has the last word.
  _currentState = GameState::Playing_ProcessLogic;
  _resolvingDrop = true;
  Log::Debug("SGameManager -> Enter Playing_ProcessLogic State ... ...");
  if (auto* board = gameObject()->GetComponent<SLogicManager>())
    board->TrySetShape(horizontalPos, verticalPos, shapeType, oneShape);
}

void SGameManager::OnAddScore(std::int32_t score) {
  const std::int32_t oldScore = _currentScore;
  _currentScore = oldScore + score;
  // Carries both totals: 120 plus 30 sends {120, 150}.
  SEventManager::FireEvent(EVENT::SCORE_CHANGE, {oldScore, _currentScore});
}

void SGameManager::OnLogicFinish() {
  // Every shape refreshes its fit first; only then may input through.
  SEventManager::FireEvent(EVENT::LOGIC_FINISH_ONCE, {});
  _resolvingDrop = false;
  _currentState = GameState::Playing_WaitOperation;
  Log::Debug("SGameManager -> Enter Playing_Operation State ... ...");
}

void SGameManager::OnGameOver() {
  _resolvingDrop = false;
  _currentState = GameState::GameOver;
  Log::Debug("SGameManager -> Enter GameOver State ... ...");
  SPlayerData& player = SPlayerData::Instance();
  // Strictly greater: with a best of 500, a score of 500 leaves the flag false and 501 sets it.
  if (_currentScore > player.bestScore()) {
    player.bestScore(_currentScore);
    _hasBeyondBestScore = true;
  }
  // The best is read back because the setter may have taken a higher score from the store.
  Log::Info("SGameManager -> game over with score {0}, best {1}", _currentScore, player.bestScore());
  // The ad covers the screen while the result panel opens beneath it; nothing waits for it.
  if (SADSManager* ads = SADSManager::Instance(); ads && ads->IsNormalReady()) ads->ShowNormalADS();
  // Fired after the record and its flag are settled, so listeners read final values.
  SEventManager::FireEvent(EVENT::UI_ACTIVE_RESULT, {});
}

void SGameManager::OnPauseGame() {
  // _resolvingDrop is left untouched; OnResumeGame needs it to choose the state to return to.
  _currentState = GameState::Playing_Pause;
  Log::Debug("SGameManager -> Enter Playing_Pause State ... ...");
}

void SGameManager::OnResumeGame() {
  if (_currentState == GameState::GameOver) {
    // The game ended under the open pause panel: there is nothing to resume.
    return;
  }
  if (_resolvingDrop) {
    // The drop that was being resolved when the panel opened is still running; its own
    // OnLogicFinish or OnGameOver ends it. Until then input stays shut.
    _currentState = GameState::Playing_ProcessLogic;
    Log::Debug("SGameManager -> Enter Playing_ProcessLogic State ... ...");
    return;
  }
  _currentState = GameState::Playing_WaitOperation;
  Log::Debug("SGameManager -> Enter Playing_WaitOperation State ... ...");
}

// Looks once a frame, so a state entered and left between two looks goes unseen, and one never
// reached keeps the task waiting.
vorna::FrameTask SGameManager::WaitState(GameState state) {
  while (_currentState != state) co_await vorna::NextFrame{};
}
