/*
 * Keeps the rules for placing pieces and finding full lines, on the grid alone. A placement is
 * tested with CanSetShape2LogicPos and then written with SetShape2LogicMap, both adding the
 * catalogue's footprint offsets to the anchor. CalcCanDestroyInfo then reports the full lines but
 * empties nothing; the caller does that through Set.
 */
#include "board/SBlockMap.h"

#include <fmt/format.h>

#include "board/SShapeCatalogue.h"

bool SBlockMap::Get(std::int32_t row, std::int32_t col) const {
  // The bounds test must stay on the left: it keeps a bad row or column from indexing the array.
  return IsBoardCell(row, col) && _cells[row][col];
}

void SBlockMap::Set(std::int32_t row, std::int32_t col, bool filled) {
  if (IsBoardCell(row, col)) _cells[row][col] = filled;
}

void SBlockMap::Clear() {
  _cells = {};
}

int SBlockMap::FilledCount() const {
  int n = 0;
  // Row 0 and column 0 are walked too but add nothing, since Set never fills them.
  for (const auto& row : _cells)
    for (bool cell : row) n += cell ? 1 : 0;
  return n;
}

bool SBlockMap::CanSetShape2LogicPos(std::int32_t horizontalPos, std::int32_t verticalPos,
                                     Shape_Type shapeType) const {
  // Bounds come before any read so that an anchor off the board can never index outside the grid;
  // the answer is the same in any order.
  const auto cells = SShapeCatalogue::Footprint(shapeType);
  for (const ShapeCell& cell : cells)
    if (!IsBoardCell(horizontalPos + cell.dRow, verticalPos + cell.dCol)) return false;
  for (const ShapeCell& cell : cells)
    if (_cells[horizontalPos + cell.dRow][verticalPos + cell.dCol]) return false;
  return true;
}

void SBlockMap::SetShape2LogicMap(std::int32_t horizontalPos, std::int32_t verticalPos,
                                  Shape_Type shapeType) {
  for (const ShapeCell& cell : SShapeCatalogue::Footprint(shapeType))
    Set(horizontalPos + cell.dRow, verticalPos + cell.dCol, true);
}

// Tries anchors in order and stops at the first fit. With only (1, 1) filled, a kind made of its
// anchor and the cell to the right gets {1, 2}.
std::optional<LogicPos> SBlockMap::FindFirstFit(Shape_Type shapeType) const {
  for (std::int32_t r = 1; r <= SSettings::blockMaxRow; ++r)
    for (std::int32_t c = 1; c <= SSettings::blockMaxCol; ++c)
      if (CanSetShape2LogicPos(r, c, shapeType)) return LogicPos{r, c};
  return std::nullopt;
}

// Rows and columns are both judged on the same unchanged grid, so a crossing counts for both: with
// row 3 and column 5 full, the lists are {3} and {5}. Emptying rows before looking at columns
// would lose column 5. Whatever the lists held before is dropped.
bool SBlockMap::CalcCanDestroyInfo(std::vector<std::int32_t>& horizontalList,
                                   std::vector<std::int32_t>& verticalList) const {
  horizontalList = {};
  for (std::int32_t r = 1; r <= SSettings::blockMaxRow; ++r) {
    bool full = true;
    for (std::int32_t c = 1; c <= SSettings::blockMaxCol && full; ++c) full = _cells[r][c];
    if (full) horizontalList.push_back(r);
  }
  verticalList = {};
  for (std::int32_t c = 1; c <= SSettings::blockMaxCol; ++c) {
    bool full = true;
    for (std::int32_t r = 1; r <= SSettings::blockMaxRow && full; ++r) full = _cells[r][c];
    if (full) verticalList.push_back(c);
  }
  return !horizontalList.empty() || !verticalList.empty();
}

// The eight columns and rows are written out here, so the dump does not follow SSettings if the
// board size changes.
std::vector<std::string> SBlockMap::DumpLines() const {
  static constexpr const char* kSeparator = "<------------------------------------------------------->";
  auto word = [this](std::int32_t r, std::int32_t c) { return _cells[r][c] ? "True" : "False"; };
  std::vector<std::string> lines;
  lines.reserve(10);
  lines.emplace_back(kSeparator);
  // Top row first, so the dump reads like the board.
  for (std::int32_t r = 8; r >= 1; --r)
    lines.push_back(fmt::format("{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}", word(r, 1), word(r, 2), word(r, 3),
                                word(r, 4), word(r, 5), word(r, 6), word(r, 7), word(r, 8)));
  lines.emplace_back(kSeparator);
  return lines;
}
