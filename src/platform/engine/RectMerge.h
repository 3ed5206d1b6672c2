#pragma once

#include <vector>

#include "platform/engine/Math.h"

namespace vorna {

// Joins rectangles whose common bounding box adds at most `slack` pixels to what the two cover,
// then the pairs that add the least until at most `maxCount` are left: each rectangle drawn alone
// costs a pass over the frame's calls, each pixel drawn costs its layers. Empty rectangles are
// dropped. What was covered stays covered; where rectangles overlap, the overlap is cut out of all
// but one of them unless that leaves more than twice `maxCount` pieces.
void MergeRects(std::vector<RectI>& rects, long long slack, std::size_t maxCount);

// Pixels of the rectangles, an overlap counted once per rectangle.
long long TotalArea(const std::vector<RectI>& rects);

}  // namespace vorna
