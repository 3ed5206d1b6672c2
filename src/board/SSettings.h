#pragma once

#include <array>
#include <cstdint>

#include "platform/engine/Color.h"

// Fixed values of the game. Everything is a compile-time constant, so the values exist before any
// code reads them and nothing can change them while the game runs.
class SSettings {
 public:
  SSettings() = delete;

  static constexpr std::int32_t blockMaxRow = 8;
  static constexpr std::int32_t blockMaxCol = 8;
  // Distance of the side slots beyond half the view's width, and of all slots below half its height.
  static constexpr float shapeHorizontalOffset = 0.3f;
  static constexpr float shapeVerticalOffset = 0.4f;
  static constexpr std::int32_t queryRankRecordMaxCount = 100;
  // The colours a dealt shape may take, as bytes (every channel is an exact multiple of 1/255).
  static constexpr std::array<vorna::Color32, 6> colorArray = {{
      {200, 0, 0, 255},
      {0, 200, 120, 255},
      {175, 0, 125, 255},
      {100, 0, 175, 255},
      {15, 0, 175, 255},
      {0, 175, 200, 255},
  }};
  // Alpha of the blocks of a shape that fits nowhere; a shape that fits is drawn at 255.
  static constexpr std::uint8_t canNotSetShapeAlpha = 80;
};
