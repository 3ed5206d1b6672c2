#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/Shape_Type.h"
#include "flow/SUserValue.h"
#include "platform/engine/Color.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

// Static helpers shared by the board, the shapes and the panels.
class SUtils {
 public:
  SUtils() = delete;

  // Asks the board on the active "LogicInstance" whether the kind fits anywhere. False without a
  // running engine or without a board.
  static bool CanSetShape(Shape_Type shapeType);

  // Extent of the main camera's view: half-height, and half-height x width / height.
  static float MaxY();
  static float MaxX();
  static float MinY() { return -MaxY(); }
  static float MinX() { return -MaxX(); }

  // The board cell under a dropped shape's base block: false (and 0, 0) outside the drop area or
  // out of reach of every cell.
  static bool GetLogicPos(vorna::Vec3 curPos, std::int32_t& horizontalPos, std::int32_t& verticalPos);
  // "Block_3_7" gives {3, 7}.
  static std::array<std::int32_t, 2> GetLogicPosByName(std::string_view gameObjectName);
  static std::array<std::int32_t, 2> GetLogicPosByBlock(const vorna::SceneObject* blockObject);
  // The board cell at paths::world::CellPath(row, col) ("Holders/BlockHolders/Block_{row}_{col}"),
  // or null.
  static vorna::SceneObject* GetBlock(std::int32_t horizontalPos, std::int32_t verticalPos);
  static void SetBlockBGColor(std::int32_t horizontalPos, std::int32_t verticalPos,
                              vorna::Color32 shapeColor);
  // The drawn height of the object's sprite: its own height times the object's vertical scale.
  static float GetSpriteRenderHeight(const vorna::SceneObject* oneObject);
  static bool IsIPhoneXResolution();

  // The object's value store, attached empty if the object has none yet.
  static SUserValue* UserValues(vorna::SceneObject* gameObject);

  template <typename T>
  static void SetValue(vorna::SceneObject* gameObject, std::string_view k, T v) {
    if (auto* store = UserValues(gameObject)) store->SetValue(k, std::move(v));
  }

  // A read attaches an empty store too, and then answers the default.
  template <typename T>
  static T GetValue(vorna::SceneObject* gameObject, std::string_view k, T defaultValue) {
    auto* store = UserValues(gameObject);
    return store ? store->GetValue(k, std::move(defaultValue)) : defaultValue;
  }
};
