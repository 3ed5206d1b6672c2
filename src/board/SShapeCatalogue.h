#pragma once

#include <cstdint>
#include <span>

#include "board/Shape_Type.h"

// One cell of a footprint, relative to the anchor: +1 row is the row above, +1 column the column
// to the right.
struct ShapeCell {
  std::int32_t dRow;
  std::int32_t dCol;
  constexpr bool operator==(const ShapeCell&) const = default;
};

// The cells every kind covers. The fit test, the map writer and the board painter all read this
// table, so a kind's footprint is defined here and nowhere else; shape templates must match it.
class SShapeCatalogue {
 public:
  SShapeCatalogue() = delete;

  // The footprint of a kind, anchor first. A value without a footprint of its own (stInvaild,
  // stTotal, anything out of range) covers the anchor alone.
  static std::span<const ShapeCell> Footprint(Shape_Type type);
  // How many blocks a shape of this kind has; also the score of placing it.
  static std::int32_t BlockCount(Shape_Type type);
};
