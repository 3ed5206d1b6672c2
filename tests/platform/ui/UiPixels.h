#pragma once

#include <algorithm>
#include <optional>

#include "platform/engine/Image.h"
#include "platform/engine/Math.h"
#include "platform/engine/Renderer.h"

namespace vorna::test {

// The box around the pixels of an area that differ from the background colour by more than the
// software renderer's rounding, or nullopt when none do.
inline std::optional<RectI> InkBox(Renderer& renderer, const RectI& area, int br, int bg, int bb,
                                   int tol = 24) {
  ImageRGB img;
  if (!renderer.ReadPixels(area, img)) return std::nullopt;
  int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
      if (std::abs(p[0] - br) + std::abs(p[1] - bg) + std::abs(p[2] - bb) <= tol) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 < 0) return std::nullopt;
  return RectI{area.x + x0, area.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace vorna::test
