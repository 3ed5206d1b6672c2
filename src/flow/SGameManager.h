#pragma once

#include <cstdint>
#include <optional>

#include "board/Shape_Type.h"
#include "flow/SEventManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameTask.h"
#include "platform/engine/SceneObject.h"

enum class GameState : std::int32_t {
  Invaild = 0,
  WaitForStart = 1,
  Playing_WaitOperation = 2,
  Playing_ProcessLogic = 3,
  Playing_Pause = 4,
  GameOver = 5,
  Total = 6,
};

const char* GameStateName(GameState state);

// State and score of one game (one load of the scene "Game"). Lives on "LogicInstance" after the
// board's SLogicManager, which must start first.
class SGameManager : public vorna::ComponentOf<SGameManager> {
 public:
  static SGameManager* Instance() { return _instance; }

  // Seeds the next game with this value instead of the clock, and each game after it with the
  // next number (reproducible headless runs).
  static void SetNextSeed(std::optional<std::uint32_t> seed) { _nextSeed = seed; }

  GameState currentState() const { return _currentState; }
  std::int32_t currentScore() const { return _currentScore; }
  bool hasBeyondBestScore() const { return _hasBeyondBestScore; }
  bool logicDataReady() const { return _logicDataReady; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnRestartGame();
  void OnSetShape(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType,
                  vorna::SceneObject* oneShape);
  void OnAddScore(std::int32_t score);
  void OnLogicFinish();
  void OnGameOver();
  void OnPauseGame();
  void OnResumeGame();
  // Ends once the state equals `state` (tested at once, then once a frame).
  vorna::FrameTask WaitState(GameState state);

  void RegisterEvent();
  void UnRegisterEvent();

 private:
  void EventCallBackLogicDataReady(SEventManager::EVENT ev, const EventArgs& args);
  void tryEnterPlayingState();

  static inline SGameManager* _instance = nullptr;
  static inline std::optional<std::uint32_t> _nextSeed;

  GameState _currentState = GameState::Invaild;
  std::int32_t _currentScore = 0;
  bool _hasBeyondBestScore = false;
  bool _logicDataReady = false;
  // A dropped shape is being resolved: from OnSetShape until the turn's own OnLogicFinish or
  // OnGameOver. A resume in between must not let input through.
  bool _resolvingDrop = false;
};
