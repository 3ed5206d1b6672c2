#include "scenes/Scenes.h"

#include "platform/engine/Engine.h"
#include "scenes/DemoScene.h"

namespace vorna {

void RegisterScenes(Engine& engine) { engine.RegisterScene("Demo", BuildDemoScene); }

std::string FirstScene() { return "Demo"; }

}  // namespace vorna
