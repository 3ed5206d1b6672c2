#pragma once

#include <optional>

#include "platform/engine/Math.h"

// Where the board lies in the world and how far the camera must see to show it. The scene builds
// its cells from these figures, the drop lookup tests against them, the HUD hangs above them and
// the bot aims at them, so a change here moves all of them together.
struct BoardGeometry {
  // The drop area, in world units, borders included. The board lies inside it.
  static constexpr float kDropMinX = -2.8f, kDropMaxX = 2.8f, kDropMinY = -2.05f, kDropMaxY = 3.35f;
  // A point belongs to the nearest cell whose centre is closer than this.
  static constexpr float kCellReach = 0.7f;

  // One cell pitch: the distance between neighbouring cell centres, and between the blocks of a
  // shape template.
  static constexpr float kPitch = 0.66f;
  // Centre of the board (and of the drop area).
  static constexpr float kCenterY = 0.65f;
  // Board cells rest at this scale: the clearing animation ends there.
  static constexpr float kCellScale = 0.7f;
  // The frame drawn behind the cells reaches this far past the outer cells' edges.
  static constexpr float kFrameBorder = 0.12f;

  // The camera's half-height as the scenes set it, and the width every screen must show: on a
  // screen too narrow for it the camera widens (see WidenedHalfHeight).
  static constexpr float kCameraHalfHeight = 4.8f;
  static constexpr float kDesignWidth = 6.4f;

  // World position of the cell (row, col), rows 1..8 from the bottom.
  static constexpr vorna::Vec3 CellPosition(int row, int col) {
    return {(col - 4.5f) * kPitch, kCenterY + (row - 4.5f) * kPitch, 0};
  }

  // The camera's half-height widened so that `designWidth` fits across a screen of the given
  // width / height, or nothing where it fits already.
  static constexpr std::optional<float> WidenedHalfHeight(float halfHeight, float aspect, float designWidth) {
    if (2 * halfHeight * aspect < designWidth) return designWidth / (2 * aspect);
    return std::nullopt;
  }
};

// The drop lookup is only right if the board lies inside the drop area and every point over a cell
// is within reach of that cell's centre (a corner is half a pitch away on both axes).
static_assert(BoardGeometry::CellPosition(1, 1).x - BoardGeometry::kPitch / 2 >= BoardGeometry::kDropMinX &&
              BoardGeometry::CellPosition(8, 8).x + BoardGeometry::kPitch / 2 <= BoardGeometry::kDropMaxX &&
              BoardGeometry::CellPosition(1, 1).y - BoardGeometry::kPitch / 2 >= BoardGeometry::kDropMinY &&
              BoardGeometry::CellPosition(8, 8).y + BoardGeometry::kPitch / 2 <= BoardGeometry::kDropMaxY);
static_assert(BoardGeometry::kPitch * BoardGeometry::kPitch / 2 <
              BoardGeometry::kCellReach * BoardGeometry::kCellReach);
