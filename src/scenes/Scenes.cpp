/*
 * Ties scene names to the functions that build them and names the one to open first.
 */
#include "scenes/Scenes.h"

#include "platform/engine/Engine.h"
#include "scenes/GameScene.h"
#include "scenes/StartScene.h"

namespace vorna {

void RegisterScenes(Engine& engine) {
  engine.RegisterScene("Start", BuildStartScene);
  engine.RegisterScene("Game", BuildGameScene);
}

// Has to match a name registered above.
std::string FirstScene() {
  return "Start";
}

}  // namespace vorna
