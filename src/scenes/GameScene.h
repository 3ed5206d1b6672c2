#pragma once

#include <memory>
#include <vector>

#include "board/Shape_Type.h"

namespace vorna {
class Engine;
class SceneObject;
}  // namespace vorna

// The scene "Game": camera, board, shape slots, the audio manager, and what runs a game.
void BuildGameScene(vorna::Engine& engine);

// One template per kind, made once and shared by every load of the scene.
const std::vector<std::shared_ptr<const vorna::SceneObject>>& ShapeTemplates();
