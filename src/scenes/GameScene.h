#pragma once

#include <memory>
#include <vector>

#include "board/Shape_Type.h"
#include "platform/engine/Math.h"

namespace vorna {
class Engine;
class SceneObject;
}  // namespace vorna

// The scene "Game": camera, board, shape slots, the audio manager, and what runs a game.
void BuildGameScene(vorna::Engine& engine);

// Layout of the board in the world, shared by the scene and by tools that aim at cells.
struct BoardLayout {
  // One cell pitch: the distance between neighbouring cell centres, and between the blocks of a
  // shape template.
  static constexpr float kPitch = 0.66f;
  // Centre of the board (and of the drop area).
  static constexpr float kCenterY = 0.65f;
  // Board cells rest at this scale: the clearing animation ends there.
  static constexpr float kCellScale = 0.7f;
  // World position of the cell (row, col), rows 1..8 from the bottom.
  static vorna::Vec3 CellPosition(int row, int col);
};

// One template per kind, made once and shared by every load of the scene.
const std::vector<std::shared_ptr<const vorna::SceneObject>>& ShapeTemplates();
