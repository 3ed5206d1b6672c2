#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

// The kind of a shape. Shape templates carry these values, so they must never be renumbered.
enum class Shape_Type : std::int32_t {
  stInvaild = 0,
  stBlock_4 = 1,
  stBlock_9 = 2,
  stHorizontal_2 = 3,
  stHorizontal_3 = 4,
  stHorizontal_5 = 5,
  stL_1 = 6,
  stL_2 = 7,
  stL_3 = 8,
  stL_4 = 9,
  stPoint = 10,
  stTriangle = 11,
  stVertical_2 = 12,
  stVertical_4 = 13,
  stTotal = 14,
};

// The enumerator's name as log lines show it ("stL_2"); a value outside the enumeration is
// written as its number, so a corrupt kind is still visible in the log.
std::string ShapeTypeName(Shape_Type type);

template <>
struct fmt::formatter<Shape_Type> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(Shape_Type type, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(ShapeTypeName(type), ctx);
  }
};
