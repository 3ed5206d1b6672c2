#pragma once

// The rules of a drop written again from the game's description, apart from the game's own turn:
// a shape lands where it fits, every block scores a point, full rows and columns clear and score
// 20 a line, less 10 for the clear. The soak and the log check hold the game to it.
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "board/SBlockMap.h"
#include "board/SShapeCatalogue.h"
#include "board/Shape_Type.h"

namespace vorna::tools {

inline Shape_Type KindByName(const std::string& name) {
  for (int k = 0; k <= static_cast<int>(Shape_Type::stTotal); ++k)
    if (ShapeTypeName(static_cast<Shape_Type>(k)) == name) return static_cast<Shape_Type>(k);
  return Shape_Type::stInvaild;
}

// "SGameManager -> OnSetShape LogPos(r, c) - ShapType:kind": the drop the game was asked to make.
inline const std::regex& DropLine() {
  static const std::regex drop(R"(SGameManager -> OnSetShape LogPos\((\d+), (\d+)\) - ShapType:(\w+))");
  return drop;
}

class DropReplay {
 public:
  void NewGame() {
    map_ = SBlockMap();
    score_ = 0;
  }
  // The drop, if the shape fits there; false (and nothing changes) if it does not.
  bool Drop(int row, int col, Shape_Type kind) {
    if (!map_.CanSetShape2LogicPos(row, col, kind)) return false;
    map_.SetShape2LogicMap(row, col, kind);
    score_ += SShapeCatalogue::BlockCount(kind);
    std::vector<std::int32_t> rows, cols;
    if (map_.CalcCanDestroyInfo(rows, cols)) {
      for (auto r : rows)
        for (int c = 1; c <= 8; ++c) map_.Set(r, c, false);
      for (auto c : cols)
        for (int r = 1; r <= 8; ++r) map_.Set(r, c, false);
      score_ += 20 * static_cast<int>(rows.size() + cols.size()) - 10;
    }
    return true;
  }
  // Replays the drop a log line names; false when the line is not a drop.
  bool DropFromLine(const std::string& line, Shape_Type* kind = nullptr, bool* accepted = nullptr) {
    std::smatch m;
    if (!std::regex_search(line, m, DropLine())) return false;
    const Shape_Type k = KindByName(m[3]);
    const bool ok = Drop(std::stoi(m[1]), std::stoi(m[2]), k);
    if (kind) *kind = k;
    if (accepted) *accepted = ok;
    return true;
  }
  bool Fits(Shape_Type kind) const { return map_.FindFirstFit(kind).has_value(); }
  const SBlockMap& map() const { return map_; }
  int score() const { return score_; }

 private:
  SBlockMap map_;
  int score_ = 0;
};

}  // namespace vorna::tools
