/*
 * Turns a shape kind into text by using its number as an index into a name table, with a range
 * check before the lookup.
 */
#include "board/Shape_Type.h"

#include <array>

namespace {

// Entry n must name the enumerator with value n, so a new kind needs its name at the same
// position.
constexpr std::array<std::string_view, 15> kNames = {
    "stInvaild",      "stBlock_4",  "stBlock_9",    "stHorizontal_2", "stHorizontal_3",
    "stHorizontal_5", "stL_1",      "stL_2",        "stL_3",          "stL_4",
    "stPoint",        "stTriangle", "stVertical_2", "stVertical_4",   "stTotal",
};

}  // namespace

// 7 gives "stL_2"; 15 and -1 give "15" and "-1".
std::string ShapeTypeName(Shape_Type type) {
  auto value = static_cast<std::int32_t>(type);
  if (value >= 0 && value < static_cast<std::int32_t>(kNames.size())) return std::string(kNames[value]);
  return std::to_string(value);
}
