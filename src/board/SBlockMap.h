#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/SSettings.h"
#include "board/Shape_Type.h"

// A board cell, row first (rows 1..8 from the bottom, columns 1..8 from the left).
struct LogicPos {
  std::int32_t horizontalPos;
  std::int32_t verticalPos;
  constexpr bool operator==(const LogicPos&) const = default;
};

// The board's truth: which cells hold a block. It is indexed [row][column] from 0 so that cell
// numbers need no shifting; row 0 and column 0 are never cells and stay false. The rules here
// touch nothing but the grid, so they run without any scene.
class SBlockMap {
 public:
  static constexpr std::int32_t kRows = SSettings::blockMaxRow + 1;
  static constexpr std::int32_t kCols = SSettings::blockMaxCol + 1;

  SBlockMap() = default;

  static bool IsBoardCell(std::int32_t row, std::int32_t col) {
    return row >= 1 && row <= SSettings::blockMaxRow && col >= 1 && col <= SSettings::blockMaxCol;
  }

  // False for anything that is not a board cell.
  bool Get(std::int32_t row, std::int32_t col) const;
  // Ignores anything that is not a board cell, so row 0 and column 0 can never be set.
  void Set(std::int32_t row, std::int32_t col, bool filled);
  void Clear();
  int FilledCount() const;

  // Does the kind fit with its anchor at (row, col)? Reads only.
  bool CanSetShape2LogicPos(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType) const;
  // Marks the footprint at the anchor as filled without testing it; callers test first.
  void SetShape2LogicMap(std::int32_t horizontalPos, std::int32_t verticalPos, Shape_Type shapeType);
  // The first anchor where the kind fits, rows from the bottom, then columns from the left.
  std::optional<LogicPos> FindFirstFit(Shape_Type shapeType) const;
  // Fills the lists with the full rows and the full columns, ascending; true if any line is full.
  bool CalcCanDestroyInfo(std::vector<std::int32_t>& horizontalList,
                          std::vector<std::int32_t>& verticalList) const;
  // The ten lines of the map dump: a separator, rows 8 down to 1, the separator again.
  std::vector<std::string> DumpLines() const;

 private:
  std::array<std::array<bool, kCols>, kRows> _cells{};
};
