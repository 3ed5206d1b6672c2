/*
 * Chooses a window size from a display's usable area, and pauses a game in play when its window is
 * left.
 */
#include "app/Window.h"

#include <algorithm>
#include <cmath>

#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace vorna {

namespace {

constexpr double kShareOfDisplay = 0.9;

}  // namespace

WindowSize FitWindowToDisplay(int usableWidth, int usableHeight) {
  const double maxW = std::floor(usableWidth * kShareOfDisplay);
  const double maxH = std::floor(usableHeight * kShareOfDisplay);
  // Height leads and width is the fallback limit: 1366x768 allows 1229x691, and 691 * 9 / 16
  // rounds down to 388, giving 388x691.
  double h = maxH, w = std::floor(h * 9 / 16);
  if (w > maxW) {
    w = maxW;
    h = std::floor(w * 16 / 9);
  }
  // The minimums win over the 90% share: a 1024x600 area allows a height of 540, yet the result is
  // 320x568.
  return {std::max(kMinWindowWidth, static_cast<int>(w)), std::max(kMinWindowHeight, static_cast<int>(h))};
}

bool PauseForBackground(Engine& engine, const char* why) {
  // The game of the loaded "Game" scene, not one left over from an earlier load.
  SceneObject* logic = engine.FindActive(paths::world::kLogicInstance);
  SGameManager* game = logic ? logic->GetComponent<SGameManager>() : nullptr;
  if (!game || game != SGameManager::Instance()) return false;
  const GameState state = game->currentState();
  // In any other state no event is fired and the caller gets false.
  if (state != GameState::Playing_WaitOperation && state != GameState::Playing_ProcessLogic) return false;
  SceneObject* canvas = engine.FindActive(paths::kCanvas);
  SceneObject* pause = canvas ? canvas->FindChild(paths::pause::kRoot) : nullptr;
  if (!pause || pause->activeSelf()) return false;
  Log::Info("window -> {0}: the game pauses", why);
  // The pause goes out as an event; `why` serves only the log line.
  SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_PAUSE, {});
  return true;
}

}  // namespace vorna
