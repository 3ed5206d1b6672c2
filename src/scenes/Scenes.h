#pragma once

#include <string>

namespace vorna {
class Engine;

// Registers every scene of the game with the engine.
void RegisterScenes(Engine& engine);
// The scene the program opens.
std::string FirstScene();

}  // namespace vorna
