/*
 * Samples a shape at each pixel centre, scales the distance from shape units to pixels and turns
 * it into coverage. WhiteMask runs that loop through Coverage and stores the result as alpha, with
 * the frame deciding where the shape lands.
 */
#include "scenes/art/SdfRaster.h"

#include <algorithm>
#include <cmath>

namespace vorna {

SdfRaster::Frame SdfRaster::IconFrame(int size) {
  // A size below 1 counts as 1, avoiding a division by zero; 128 pixels give 0.015625 units each.
  const float upp = 2.0f / static_cast<float>(std::max(size, 1));
  return {{-1.0f, -1.0f}, upp};
}

float SdfRaster::CoverageAt(float pixelDistance) {
  // An edge through the centre gives 0.5, and a centre 0.25 pixels outside gives 0.25.
  return std::clamp(0.5f - pixelDistance, 0.0f, 1.0f);
}

std::vector<float> SdfRaster::Coverage(const Sdf& shape, int width, int height, const Frame& frame) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<float> out(static_cast<std::size_t>(width) * height, 0.0f);
  const float toPixels = 1.0f / frame.unitsPerPixel;
  for (int y = 0; y < height; ++y) {
    const float py = frame.origin.y + (static_cast<float>(y) + 0.5f) * frame.unitsPerPixel;
    for (int x = 0; x < width; ++x) {
      const float px = frame.origin.x + (static_cast<float>(x) + 0.5f) * frame.unitsPerPixel;
      out[static_cast<std::size_t>(y) * width + x] = CoverageAt(shape({px, py}) * toPixels);
    }
  }
  return out;
}

std::shared_ptr<Texture> SdfRaster::WhiteMask(const Sdf& shape, int width, int height, const Frame& frame) {
  std::vector<float> cover = Coverage(shape, width, height, frame);
  auto tex = std::make_shared<Texture>();
  // The same clamp as in Coverage, so the dimensions match the pixel count.
  tex->width = std::max(width, 0);
  tex->height = std::max(height, 0);
  tex->rgba.assign(cover.size() * 4, 255);
  for (std::size_t i = 0; i < cover.size(); ++i)
    tex->rgba[i * 4 + 3] = static_cast<std::uint8_t>(std::lround(cover[i] * 255.0f));
  return tex;
}

}  // namespace vorna
