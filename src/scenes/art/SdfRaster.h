#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Texture.h"
#include "scenes/art/Sdf.h"

namespace vorna {

// Turns distance shapes into antialiased pixels. A pixel's coverage is taken from the distance at
// its centre (a one-pixel ramp across the edge), which keeps the area of a shape right to a
// fraction of a pixel and costs one evaluation a pixel.
class SdfRaster {
 public:
  // How pixels map to the shape's units: pixel (x, y) has its centre at
  // origin + ((x + 0.5) * unitsPerPixel, (y + 0.5) * unitsPerPixel).
  struct Frame {
    Vec2 origin;
    float unitsPerPixel = 1;
  };

  // The frame that lays the icon square from -1 to 1 over `size` x `size` pixels.
  static Frame IconFrame(int size);

  // Coverage from 0 to 1 of each pixel of a width x height image, rows top to bottom.
  static std::vector<float> Coverage(const Sdf& shape, int width, int height, const Frame& frame);
  // The coverage of one pixel whose centre is `pixelDistance` pixels outside the edge.
  static float CoverageAt(float pixelDistance);

  // A white texture whose alpha is the shape's coverage. Fully transparent pixels stay white too,
  // so filtering never pulls a dark fringe into the edge.
  static std::shared_ptr<Texture> WhiteMask(const Sdf& shape, int width, int height, const Frame& frame);
  static std::shared_ptr<Texture> IconMask(const Sdf& shape, int size) {
    return WhiteMask(shape, size, size, IconFrame(size));
  }
};

}  // namespace vorna
