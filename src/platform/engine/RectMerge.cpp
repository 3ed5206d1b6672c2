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
// Appends the parts of `r` outside `cut` (up to four bands), or `r` itself when they do not overlap.
void Subtract(const RectI& r, const RectI& cut, std::vector<RectI>& out) {
  const int x0 = std::max(r.x, cut.x), x1 = std::min(r.x + r.w, cut.x + cut.w);
  const int y0 = std::max(r.y, cut.y), y1 = std::min(r.y + r.h, cut.y + cut.h);
  if (x0 >= x1 || y0 >= y1) {
    out.push_back(r);
    return;
  }
  if (r.y < y0) out.push_back({r.x, r.y, r.w, y0 - r.y});
  if (y1 < r.y + r.h) out.push_back({r.x, y1, r.w, r.y + r.h - y1});
  if (r.x < x0) out.push_back({r.x, y0, x0 - r.x, y1 - y0});
  if (x1 < r.x + r.w) out.push_back({x1, y0, r.x + r.w - x1, y1 - y0});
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
  // What two of them share would be drawn twice: it is cut out of the later one, while that
  // leaves few enough pieces.
  std::vector<RectI> disjoint, pieces, rest;
  for (const RectI& r : rects) {
    pieces.assign(1, r);
    for (const RectI& before : disjoint) {
      rest.clear();
      for (const RectI& p : pieces) Subtract(p, before, rest);
      pieces.swap(rest);
    }
    disjoint.insert(disjoint.end(), pieces.begin(), pieces.end());
  }
  if (disjoint.size() <= 2 * std::max<std::size_t>(maxCount, 1)) rects.swap(disjoint);
}

long long TotalArea(const std::vector<RectI>& rects) {
  long long sum = 0;
  for (const RectI& r : rects) sum += Area(r);
  return sum;
}

}  // namespace vorna
