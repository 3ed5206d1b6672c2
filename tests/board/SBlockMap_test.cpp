/*
 * Checks the board map against hand-drawn pictures of the shapes: where a kind fits, which cells
 * it writes, where the first free place is, which lines are full and how the map is dumped. The
 * EveryKind tests run once for each entry of Kinds(). CellsOf turns a picture into board cells and
 * FilledCells reads the map back, so expected and actual cells meet as plain sets. The remaining
 * tests cover kind values without a footprint, anchors off the board, full lines and the dump.
 */
#include "board/SBlockMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/SShapeCatalogue.h"

namespace {

using Cell = std::pair<int, int>;  // (row, column)

// Every kind drawn as it lies on the board, top row first: 'A' is the anchor, 'X' another block.
struct KindPicture {
  Shape_Type kind;
  std::vector<std::string> picture;
  // These follow from the picture. stL_2 has two lines below its anchor and two columns to the
  // right, so its rows run from 3 to 8 and its columns from 1 to 6. stL_4 has a line above its
  // anchor instead, so its rows end at 7.
  int rowLo, rowHi, colLo, colHi;  // anchors that keep the footprint on an empty board
  // The search goes up the rows and left to right within a row, so this is the lower end of both
  // ranges.
  Cell firstFit;                   // where a row-major search from (1, 1) lands on an empty board
};

// gtest calls this to print a parameter in its messages, which then show the kind's name rather
// than a dump of the struct.
void PrintTo(const KindPicture& k, std::ostream* os) {
  *os << ShapeTypeName(k.kind);
}

// The list is a local static, built on first call, so the reference stays valid for the rest of
// the run.
const std::vector<KindPicture>& Kinds() {
  static const std::vector<KindPicture> kinds = {
      {Shape_Type::stBlock_4, {"AX", "XX"}, 2, 8, 1, 7, {2, 1}},
      {Shape_Type::stBlock_9, {"AXX", "XXX", "XXX"}, 3, 8, 1, 6, {3, 1}},
      {Shape_Type::stHorizontal_2, {"AX"}, 1, 8, 1, 7, {1, 1}},
      {Shape_Type::stHorizontal_3, {"AXX"}, 1, 8, 1, 6, {1, 1}},
      {Shape_Type::stHorizontal_5, {"AXXXX"}, 1, 8, 1, 4, {1, 1}},
      {Shape_Type::stL_1, {"A..", "XXX"}, 2, 8, 1, 6, {2, 1}},
      {Shape_Type::stL_2, {"AXX", "..X", "..X"}, 3, 8, 1, 6, {3, 1}},
      {Shape_Type::stL_3, {"A.", "XX", ".X"}, 3, 8, 1, 7, {3, 1}},
      {Shape_Type::stL_4, {".XX", "AX."}, 1, 7, 1, 6, {1, 1}},
      {Shape_Type::stPoint, {"A"}, 1, 8, 1, 8, {1, 1}},
      {Shape_Type::stTriangle, {"AX", "X."}, 2, 8, 1, 7, {2, 1}},
      {Shape_Type::stVertical_2, {"A", "X"}, 2, 8, 1, 8, {2, 1}},
      {Shape_Type::stVertical_4, {"A", "X", "X", "X"}, 4, 8, 1, 8, {4, 1}},
  };
  return kinds;
}

// The absolute cells a picture covers with its anchor at (row, col).
std::set<Cell> CellsOf(const KindPicture& k, int row, int col) {
  // The first pass finds the anchor, the second measures the other blocks from it. A picture has
  // to contain an 'A', or the offsets would be taken from -1.
  int anchorLine = -1, anchorCol = -1;
  for (int line = 0; line < static_cast<int>(k.picture.size()); ++line)
    for (int x = 0; x < static_cast<int>(k.picture[line].size()); ++x)
      if (k.picture[line][x] == 'A') anchorLine = line, anchorCol = x;
  std::set<Cell> cells;
  for (int line = 0; line < static_cast<int>(k.picture.size()); ++line)
    for (int x = 0; x < static_cast<int>(k.picture[line].size()); ++x)
      if (k.picture[line][x] != '.') cells.insert({row + (anchorLine - line), col + (x - anchorCol)});
  return cells;
}

// Reads one ring beyond the board as well, so a cell reported as filled just outside it would
// break the comparison.
std::set<Cell> FilledCells(const SBlockMap& map) {
  std::set<Cell> cells;
  for (int r = 0; r <= 9; ++r)
    for (int c = 0; c <= 9; ++c)
      if (map.Get(r, c)) cells.insert({r, c});
  return cells;
}

SBlockMap FullMap() {
  SBlockMap map;
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) map.Set(r, c, true);
  return map;
}

class EveryKind : public testing::TestWithParam<KindPicture> {};

// gtest appends this to the test name, so it must be unique within the suite and made of letters,
// digits and underscores.
std::string KindName(const testing::TestParamInfo<KindPicture>& info) {
  return ShapeTypeName(info.param.kind);
}

}  // namespace

// Tries all 64 anchors. stVertical_4, for example, must be accepted in rows 4 to 8 of each column,
// 40 anchors in total, and refused at the other 24.
TEST_P(EveryKind, FitsOnAnEmptyBoardExactlyAtItsAnchorRange) {
  const KindPicture& k = GetParam();
  SBlockMap map;
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) {
      bool expected = r >= k.rowLo && r <= k.rowHi && c >= k.colLo && c <= k.colHi;
      EXPECT_EQ(map.CanSetShape2LogicPos(r, c, k.kind), expected) << "anchor (" << r << ", " << c << ")";
    }
  EXPECT_EQ(map.FilledCount(), 0) << "the fit test must not write";
}

TEST_P(EveryKind, WriterCoversExactlyTheDrawnCells) {
  const KindPicture& k = GetParam();
  // The two extreme anchors push the footprint against opposite edges. stBlock_9 covers rows and
  // columns 1 to 3 from (3, 1), and 6 to 8 from (8, 6).
  for (Cell anchor : {Cell{k.rowLo, k.colLo}, Cell{k.rowHi, k.colHi}}) {
    SBlockMap map;
    map.SetShape2LogicMap(anchor.first, anchor.second, k.kind);
    EXPECT_EQ(FilledCells(map), CellsOf(k, anchor.first, anchor.second));
    // Only the number of cells matters here, so it does no harm that some of them fall below row 1
    // for this anchor.
    EXPECT_EQ(SShapeCatalogue::BlockCount(k.kind), static_cast<int>(CellsOf(k, 1, 1).size()));
  }
}

// The anchor stays put while a single block visits each cell of a fresh map. Cells inside the
// bounding box but outside the shape must not matter: stL_1 at (2, 1) still fits with a block at
// (2, 2).
TEST_P(EveryKind, AnyOccupiedCellOfTheFootprintRefusesAndOnlyThose) {
  const KindPicture& k = GetParam();
  const int row = k.rowLo, col = k.colLo;
  const auto covered = CellsOf(k, row, col);
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 8; ++c) {
      SBlockMap map;
      map.Set(r, c, true);
      EXPECT_EQ(map.CanSetShape2LogicPos(row, col, k.kind), !covered.count({r, c}))
          << "block at (" << r << ", " << c << ")";
    }
}

// Everything around the hole is filled, so a test that looked at even one cell beyond the
// footprint would refuse.
TEST_P(EveryKind, FitsTightlyIntoAHoleOfItsOwnShape) {
  const KindPicture& k = GetParam();
  SBlockMap map = FullMap();
  for (Cell cell : CellsOf(k, k.rowHi, k.colHi)) map.Set(cell.first, cell.second, false);
  EXPECT_TRUE(map.CanSetShape2LogicPos(k.rowHi, k.colHi, k.kind));
}

// The first fit need not be in row 1: stL_1 has a line below its anchor, so its search lands on
// (2, 1).
TEST_P(EveryKind, SearchReportsTheLowestRowThenLeftmostColumn) {
  const KindPicture& k = GetParam();
  SBlockMap map;
  auto pos = map.FindFirstFit(k.kind);
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(*pos, (LogicPos{k.firstFit.first, k.firstFit.second}));
}

TEST_P(EveryKind, FullBoardRefusesEverywhereAndNearlyFullOnlyWhereItFits) {
  const KindPicture& k = GetParam();
  EXPECT_FALSE(FullMap().FindFirstFit(k.kind).has_value());

  // Row 8 open only in columns 1 and 2: just the point and the bar of two still fit (at (8, 1)).
  SBlockMap nearlyFull = FullMap();
  nearlyFull.Set(8, 1, false);
  nearlyFull.Set(8, 2, false);
  auto pos = nearlyFull.FindFirstFit(k.kind);
  // The other kinds have more than two blocks or need another row. stVertical_2 at (8, 1), for
  // instance, would need (7, 1), which is filled.
  if (k.kind == Shape_Type::stPoint || k.kind == Shape_Type::stHorizontal_2) {
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(*pos, (LogicPos{8, 1}));
  } else {
    EXPECT_FALSE(pos.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::ValuesIn(Kinds()), KindName);

// A single block is the only footprint that fits at both (1, 1) and (8, 8), since a second cell
// would leave the board at one of these corners.
TEST(SBlockMap, KindsWithoutAFootprintBehaveAsOneBlock) {
  for (int value : {0, 14, 15, -1, 1000}) {
    const auto kind = static_cast<Shape_Type>(value);
    SCOPED_TRACE(value);
    EXPECT_EQ(SShapeCatalogue::BlockCount(kind), 1);
    SBlockMap map;
    EXPECT_TRUE(map.CanSetShape2LogicPos(8, 8, kind));
    EXPECT_TRUE(map.CanSetShape2LogicPos(1, 1, kind));
    map.SetShape2LogicMap(8, 8, kind);
    EXPECT_EQ(FilledCells(map), (std::set<Cell>{{8, 8}}));
    EXPECT_FALSE(map.CanSetShape2LogicPos(8, 8, kind));
    // Just (8, 8) is taken, so the search stops at its very first anchor. An empty optional
    // compares unequal to a position, so no separate check is needed.
    EXPECT_EQ(map.FindFirstFit(kind), (LogicPos{1, 1}));
  }
}

// (5, 4) lies inside the anchor range of all the drawn kinds, so a refusal comes from the block
// and not from an edge. It is the last column where stHorizontal_5 still fits.
TEST(SBlockMap, AnOccupiedAnchorRefusesEveryKind) {
  for (int value = 0; value <= 14; ++value) {
    const auto kind = static_cast<Shape_Type>(value);
    // The anchor (5, 4) holds a block, every other cell is free.
    SBlockMap map;
    map.Set(5, 4, true);
    EXPECT_FALSE(map.CanSetShape2LogicPos(5, 4, kind)) << ShapeTypeName(kind);
  }
}

TEST(SBlockMap, AnchorsOffTheBoardAreRefusedAndNeverWritten) {
  SBlockMap map;
  // The writer is called even though the fit test has refused, because it has to clip by itself.
  // The map is shared by all the anchors, so the final comparison covers their combined writes.
  for (Cell anchor : {Cell{0, 0}, Cell{0, 3}, Cell{3, 0}, Cell{9, 9}, Cell{-5, 2}, Cell{2, 100}}) {
    EXPECT_FALSE(map.CanSetShape2LogicPos(anchor.first, anchor.second, Shape_Type::stPoint));
    map.SetShape2LogicMap(anchor.first, anchor.second, Shape_Type::stBlock_9);
  }
  // Of all these squares only the one anchored at (3, 0) reaches the board, with two of its columns;
  // only those board cells may be marked.
  EXPECT_EQ(FilledCells(map), (std::set<Cell>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}));
  EXPECT_FALSE(map.Get(0, 0));
}

struct LineCase {
  const char* name;
  std::vector<Cell> rowsAndCols;  // (row, 0): fill that row; (0, col): fill that column
  std::vector<Cell> extraCells;
  std::vector<int> rows, cols;
};

TEST(SBlockMap, FullLinesAreFoundInAscendingOrderWithCrossingsInBoth) {
  const std::vector<LineCase> cases = {
      {"empty", {}, {}, {}, {}},
      {"row 4 and column 6", {{4, 0}, {0, 6}}, {}, {4}, {6}},
      {"rows 7 and 2", {{7, 0}, {2, 0}}, {}, {2, 7}, {}},
      {"columns 8 and 1", {{0, 8}, {0, 1}}, {}, {}, {1, 8}},
      {"a row missing its last cell", {}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}, {}, {}},
      {"a column missing its first cell",
       {},
       {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}},
       {},
       {}},
      {"everything",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}},
       {},
       {1, 2, 3, 4, 5, 6, 7, 8},
       {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const LineCase& lc : cases) {
    SCOPED_TRACE(lc.name);
    SBlockMap map;
    // A zero stands for the running index: (4, 0) sets (4, 1) to (4, 8), and (0, 6) sets (1, 6) to
    // (8, 6). An entry must have exactly one zero, as (0, 0) would draw the diagonal.
    for (Cell line : lc.rowsAndCols)
      for (int i = 1; i <= 8; ++i) map.Set(line.first ? line.first : i, line.second ? line.second : i, true);
    for (Cell cell : lc.extraCells) map.Set(cell.first, cell.second, true);
    const SBlockMap before = map;
    // Stale content must be replaced, not appended to.
    std::vector<std::int32_t> rows{99}, cols{99};
    // The return value must agree with the lists: true as soon as one of them has an entry.
    bool any = map.CalcCanDestroyInfo(rows, cols);
    EXPECT_EQ(rows, std::vector<std::int32_t>(lc.rows.begin(), lc.rows.end()));
    EXPECT_EQ(cols, std::vector<std::int32_t>(lc.cols.begin(), lc.cols.end()));
    EXPECT_EQ(any, !lc.rows.empty() || !lc.cols.empty());
    EXPECT_EQ(FilledCells(map), FilledCells(before)) << "the search must not clear anything";
  }
}

// A dump has ten lines, the eight rows between two separators. Row r is at index 9 - r, so row 1
// comes right before the closing separator.
TEST(SBlockMap, DumpReadsLikeTheBoardTopRowFirst) {
  const std::string separator = "<" + std::string(55, '-') + ">";
  const std::string allFalse = "False, False, False, False, False, False, False, False";
  SBlockMap map;
  map.SetShape2LogicMap(1, 1, Shape_Type::stHorizontal_2);
  std::vector<std::string> expected = {separator};
  for (int i = 0; i < 7; ++i) expected.push_back(allFalse);
  expected.push_back("True, True, False, False, False, False, False, False");
  expected.push_back(separator);
  EXPECT_EQ(map.DumpLines(), expected);

  // A step in the top right corner shows which end of each line is which.
  SBlockMap corner;
  // This covers (7, 6), (7, 7), (8, 7) and (8, 8). It is symmetric in neither direction, so
  // flipped rows or columns would change the text.
  corner.SetShape2LogicMap(7, 6, Shape_Type::stL_4);
  auto lines = corner.DumpLines();
  // Must stop the test on a short dump, since the lines are indexed next.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "False, False, False, False, False, False, True, True");
  EXPECT_EQ(lines[2], "False, False, False, False, False, True, True, False");
  EXPECT_EQ(lines[3], allFalse);
  EXPECT_EQ(lines[8], allFalse);
}
