#include "platform/engine/RectMerge.h"

#include <algorithm>
#include <limits>

namespace vorna {

namespace {
long long Area(const RectI& r) {
  return static_cast<long long>(r.w) * r.h;
}
RectI Bounds(const RectI& a, const RectI& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}
long long Overlap(const RectI& a, const RectI& b) {
  const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}
// The pixels joining two rectangles adds to those they cover (as two rectangles drawn one after the
// other, their overlap drawn twice).
long long Added(const RectI& a, const RectI& b) {
  return Area(Bounds(a, b)) - (Area(a) + Area(b) - Overlap(a, b));
}
}  // namespace

void MergeRects(std::vector<RectI>& rects, long long slack, std::size_t maxCount) {
  std::erase_if(rects, [](const RectI& r) { return r.w <= 0 || r.h <= 0; });
  // Cheap joins first, until none is left: a join can make another one cheap.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = i + 1; j < rects.size();)
        if (Added(rects[i], rects[j]) <= slack) {
          rects[i] = Bounds(rects[i], rects[j]);
          rects[j] = rects.back();
          rects.pop_back();
          joined = true;
        } else {
          ++j;
        }
  }
  while (rects.size() > std::max<std::size_t>(maxCount, 1)) {
    std::size_t bi = 0, bj = 1;
    long long best = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < rects.size(); ++i)
      for (std::size_t j = i + 1; j < rects.size(); ++j)
        if (const long long a = Added(rects[i], rects[j]); a < best) {
          best = a;
          bi = i;
          bj = j;
        }
    rects[bi] = Bounds(rects[bi], rects[bj]);
    rects[bj] = rects.back();
    rects.pop_back();
  }
}

long long TotalArea(const std::vector<RectI>& rects) {
  long long sum = 0;
  for (const RectI& r : rects) sum += Area(r);
  return sum;
}

}  // namespace vorna
