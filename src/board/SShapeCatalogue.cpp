/*
 * Answers which cells a shape kind covers from fixed offset lists, one per drawn footprint. A
 * lookup picks the list by kind and returns a view of it, so nothing is copied, and the lists have
 * static storage, so the view stays valid for the whole run. The block count is taken from the
 * same list, so size and footprint cannot disagree.
 */
#include "board/SShapeCatalogue.h"

#include <array>

namespace {

constexpr std::array<ShapeCell, 1> kPoint = {{{0, 0}}};
constexpr std::array<ShapeCell, 4> kBlock4 = {{{0, 0}, {0, 1}, {-1, 0}, {-1, 1}}};
constexpr std::array<ShapeCell, 9> kBlock9 = {
    {{0, 0}, {0, 1}, {0, 2}, {-1, 0}, {-1, 1}, {-1, 2}, {-2, 0}, {-2, 1}, {-2, 2}}};
constexpr std::array<ShapeCell, 2> kHorizontal2 = {{{0, 0}, {0, 1}}};
constexpr std::array<ShapeCell, 3> kHorizontal3 = {{{0, 0}, {0, 1}, {0, 2}}};
constexpr std::array<ShapeCell, 5> kHorizontal5 = {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}};
constexpr std::array<ShapeCell, 4> kL1 = {{{0, 0}, {-1, 0}, {-1, 1}, {-1, 2}}};
constexpr std::array<ShapeCell, 5> kL2 = {{{0, 0}, {0, 1}, {0, 2}, {-1, 2}, {-2, 2}}};
// The two columns share one row: an anchor at row 5, column 2 covers (5, 2), (4, 2), (4, 3) and
// (3, 3).
constexpr std::array<ShapeCell, 4> kL3 = {{{0, 0}, {-1, 0}, {-1, 1}, {-2, 1}}};
// The only kind whose anchor is not its top-left block: the right half rises one row.
constexpr std::array<ShapeCell, 4> kL4 = {{{0, 0}, {0, 1}, {1, 1}, {1, 2}}};
constexpr std::array<ShapeCell, 3> kTriangle = {{{0, 0}, {0, 1}, {-1, 0}}};
constexpr std::array<ShapeCell, 2> kVertical2 = {{{0, 0}, {-1, 0}}};
constexpr std::array<ShapeCell, 4> kVertical4 = {{{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}}};

}  // namespace

std::span<const ShapeCell> SShapeCatalogue::Footprint(Shape_Type type) {
  // There is no default branch: a number outside the enumeration matches no case and reaches the
  // return after the switch.
  switch (type) {
    case Shape_Type::stBlock_4:
      return kBlock4;
    case Shape_Type::stBlock_9:
      return kBlock9;
    case Shape_Type::stHorizontal_2:
      return kHorizontal2;
    case Shape_Type::stHorizontal_3:
      return kHorizontal3;
    case Shape_Type::stHorizontal_5:
      return kHorizontal5;
    case Shape_Type::stL_1:
      return kL1;
    case Shape_Type::stL_2:
      return kL2;
    case Shape_Type::stL_3:
      return kL3;
    case Shape_Type::stL_4:
      return kL4;
    case Shape_Type::stTriangle:
      return kTriangle;
    case Shape_Type::stVertical_2:
      return kVertical2;
    case Shape_Type::stVertical_4:
      return kVertical4;
    case Shape_Type::stPoint:
    case Shape_Type::stInvaild:
    case Shape_Type::stTotal:
      break;
  }
  return kPoint;
}

// stL_2 gives 5; stInvaild gives 1, because its fallback footprint still holds the anchor.
std::int32_t SShapeCatalogue::BlockCount(Shape_Type type) {
  return static_cast<std::int32_t>(Footprint(type).size());
}
