// Joining changed rectangles: what was covered stays covered, neighbours become one rectangle,
// far ones stay apart, none overlap, and no more than the given count is left.
#include "platform/engine/RectMerge.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorna;

namespace {

bool CoveredBy(const std::vector<RectI>& inputs, const std::vector<RectI>& outputs) {
  for (const RectI& in : inputs)
    for (int y = in.y; y < in.y + in.h; ++y)
      for (int x = in.x; x < in.x + in.w; ++x) {
        bool found = false;
        for (const RectI& o : outputs)
          found = found || (x >= o.x && x < o.x + o.w && y >= o.y && y < o.y + o.h);
        if (!found) return false;
      }
  return true;
}

}  // namespace

TEST(RectMerge, JoinsNeighboursKeepsFarRectanglesApartAndCoversEveryInputPixel) {
  struct Case {
    const char* what;
    std::vector<RectI> rects;
    long long slack;
    std::size_t maxCount;
    std::size_t count;  // rectangles left
    long long area;     // their pixels
  };
  const Case cases[] = {
      {"a row of touching cells becomes one",
       {{0, 0, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}},
       0,
       8,
       1,
       300},
      {"two far corners stay apart", {{0, 0, 10, 10}, {200, 200, 10, 10}}, 100, 8, 2, 200},
      {"one inside another disappears", {{0, 0, 50, 50}, {10, 10, 5, 5}}, 0, 8, 1, 2500},
      // The square they share is drawn once: the column is cut in two.
      {"a row and a column crossing stay apart", {{0, 40, 100, 10}, {40, 0, 10, 100}}, 100, 8, 3, 1900},
      {"two overlapping corners cover their union once", {{0, 0, 20, 20}, {10, 10, 20, 20}}, 0, 8, 3, 700},
      {"empty rectangles are dropped", {{5, 5, 0, 10}, {0, 0, 4, 4}, {9, 9, 3, -1}}, 0, 8, 1, 16},
      {"a gap within the slack is bridged", {{0, 0, 10, 10}, {12, 0, 10, 10}}, 20, 8, 1, 220},
      // Four far squares, at most two: the two closest pairs join.
      {"the count is capped",
       {{0, 0, 10, 10}, {12, 0, 10, 10}, {300, 300, 10, 10}, {300, 312, 10, 10}},
       0,
       2,
       2,
       440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RectI> merged = c.rects;
    MergeRects(merged, c.slack, c.maxCount);
    EXPECT_EQ(merged.size(), c.count);
    EXPECT_EQ(TotalArea(merged), c.area);
    EXPECT_TRUE(CoveredBy(c.rects, merged));
    for (std::size_t i = 0; i < merged.size(); ++i)
      for (std::size_t j = i + 1; j < merged.size(); ++j) {
        const RectI &a = merged[i], &b = merged[j];
        EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
            << "rectangles " << i << " and " << j << " overlap";
      }
  }
}
