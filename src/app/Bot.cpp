#include "app/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "board/BoardGeometry.h"
#include "board/SBlockMap.h"
#include "board/SLogicManager.h"
#include "board/SShapeCatalogue.h"
#include "flow/SGameManager.h"
#include "flow/ScenePaths.h"
#include "online/OnlineServices.h"
#include "pieces/SShapeController.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace vorna {

namespace {

// Engine time, not frames: a window runs at whatever rate its display gives it.
constexpr double kTravelSeconds = 0.1;  // from the slot to the target, as a quick hand does
constexpr double kHoldSeconds = 0.15;   // longer than the 0.1 s lift
constexpr double kGameOverSeconds = 0.5;
// The path bows upwards on its way, so even a target right above the slot is reached by a drag
// that clearly leaves the tap slop.
constexpr float kArcHeight = 1.0f;

SLogicManager* Board(Engine& engine) {
  SceneObject* logic = engine.FindActive(paths::world::kLogicInstance);
  return logic ? logic->GetComponent<SLogicManager>() : nullptr;
}

int ClearFullLines(SBlockMap& map) {
  std::vector<std::int32_t> rows, cols;
  map.CalcCanDestroyInfo(rows, cols);
  for (auto r : rows)
    for (int c = 1; c <= 8; ++c) map.Set(r, c, false);
  for (auto c : cols)
    for (int r = 1; r <= 8; ++r) map.Set(r, c, false);
  return static_cast<int>(rows.size() + cols.size());
}

}  // namespace

Bot::Bot(int games) : games_(games) {}

double Bot::Evaluate(const SBlockMap& map) {
  double value = 0;
  // Room for the kinds that are hardest to fit keeps the game alive.
  for (Shape_Type k : {Shape_Type::stBlock_9, Shape_Type::stHorizontal_5, Shape_Type::stVertical_4,
                       Shape_Type::stL_2, Shape_Type::stBlock_4})
    if (map.FindFirstFit(k)) value += 6;
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) {
      if (map.Get(r, c)) continue;
      // An empty cell walled in on all four sides fits only a single block.
      auto filled = [&](int rr, int cc) { return !SBlockMap::IsBoardCell(rr, cc) || map.Get(rr, cc); };
      int walls = filled(r + 1, c) + filled(r - 1, c) + filled(r, c + 1) + filled(r, c - 1);
      if (walls == 4) value -= 8;
      if (walls == 3) value -= 2;
    }
  value -= map.FilledCount() * 0.5;
  return value;
}

std::optional<Bot::Move> Bot::ChooseMove(Engine& engine) {
  SLogicManager* board = Board(engine);
  if (!board || !board->shapeHolders()) return std::nullopt;
  std::optional<Move> best;
  auto shapes = board->shapeHolders()->Children();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    auto* shape = shapes[i]->GetComponent<SShapeController>();
    if (!shape || !shape->canSetFlag()) continue;
    for (int r = 1; r <= 8; ++r)
      for (int c = 1; c <= 8; ++c) {
        if (!board->blockMap().CanSetShape2LogicPos(r, c, shape->currentShapeType)) continue;
        SBlockMap next = board->blockMap();
        next.SetShape2LogicMap(r, c, shape->currentShapeType);
        int lines = ClearFullLines(next);
        double value = lines * 40.0 + Evaluate(next);
        if (!best || value > best->value) best = Move{static_cast<int>(i), r, c, value};
      }
  }
  return best;
}

bool Bot::Tick(Engine& engine) {
  SGameManager* game = SGameManager::Instance();
  Camera* cam = engine.mainCamera();
  if (!game) {
    // The program opens on the start screen: start a game from there.
    if (engine.activeScene() != "Game" && phase_ != Phase::Waiting) {
      engine.LoadScene("Game");
      phase_ = Phase::Waiting;
      frames_ = -2;
    }
    return true;
  }
  if (!cam) return true;
  // A full-screen ad covers the board: wait for it to end, as a player would.
  if (OnlineServices* online = OnlineServices::Current();
      online && online->ads().IsShowing() && phase_ == Phase::Idle)
    return true;
  ++frames_;
  switch (phase_) {
    case Phase::Idle: {
      if (game->currentState() == GameState::GameOver) {
        phase_ = Phase::GameOver;
        phaseStart_ = engine.time().now;
        frames_ = 0;
        ++finished_;
        std::printf("autoplay: game %d ended with score %d\n", finished_, game->currentScore());
        std::fflush(stdout);
        break;
      }
      if (game->currentState() != GameState::Playing_WaitOperation) break;
      auto move = ChooseMove(engine);
      if (!move) break;  // nothing fits: the game is about to end
      SLogicManager* board = Board(engine);
      SceneObject* shapeObj = board->shapeHolders()->GetChild(static_cast<std::size_t>(move->shapeIndex));
      auto* shape = shapeObj->GetComponent<SShapeController>();
      // Where the pointer must be for the base block, carried above it, to lie on the anchor.
      Vec3 base = shape->baseBlock ? shape->baseBlock->localPosition() : Vec3{};
      Vec3 cell = BoardGeometry::CellPosition(move->row, move->col);
      // Pressed at the shape's own position, so it is held with no grab offset.
      pressWorld_ = shapeObj->position();
      pointerWorld_ = cell - base - Vec3{0, shape->dragOffset(), 0};
      engine.PushPointer({PointerPhase::Down, 0, cam->WorldToScreenPoint(pressWorld_)});
      phase_ = Phase::Pressed;
      phaseStart_ = engine.time().now;
      frames_ = 0;
      break;
    }
    case Phase::Pressed: {
      const double held = engine.time().now - phaseStart_;
      const float s = static_cast<float>(std::clamp(held / kTravelSeconds, 0.0, 1.0));
      Vec3 at = pressWorld_ + (pointerWorld_ - pressWorld_) * s;
      at.y += kArcHeight * std::sin(std::numbers::pi_v<float> * s);
      engine.PushPointer({PointerPhase::Move, 0, cam->WorldToScreenPoint(at)});
      if (held >= kHoldSeconds) phase_ = Phase::Releasing;
      break;
    }
    case Phase::Releasing:
      engine.PushPointer({PointerPhase::Up, 0, cam->WorldToScreenPoint(pointerWorld_)});
      phase_ = Phase::Waiting;
      frames_ = 0;
      break;
    case Phase::Waiting:
      if (frames_ >= 2 && (game->currentState() == GameState::Playing_WaitOperation ||
                           game->currentState() == GameState::GameOver))
        phase_ = Phase::Idle;
      break;
    case Phase::GameOver:
      if (engine.time().now - phaseStart_ < kGameOverSeconds) break;
      if (finished_ >= games_) return false;
      engine.LoadScene("Game");
      phase_ = Phase::Waiting;
      frames_ = -2;
      break;
  }
  return true;
}

}  // namespace vorna
