#include "scenes/art/AppIcon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/SSettings.h"
#include "platform/engine/Color.h"
#include "scenes/art/SdfRaster.h"

namespace vorna {

namespace {

// Straight-alpha "over" of one colour layer, weighted by its coverage, onto the image.
void Paint(std::vector<float>& rgba, const std::vector<float>& coverage, Color c) {
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    const float a = coverage[i] * c.a;
    if (a <= 0) continue;
    float* px = &rgba[i * 4];
    const float below = px[3] * (1 - a);
    const float out = a + below;
    for (int k = 0; k < 3; ++k) {
      const float src = k == 0 ? c.r : k == 1 ? c.g : c.b;
      px[k] = (src * a + px[k] * below) / out;
    }
    px[3] = out;
  }
}

Color FromSettings(std::size_t index) {
  return Color::FromBytes(SSettings::colorArray[index]);
}

}  // namespace

TexturePtr AppIcon::Render(int size) {
  size = std::clamp(size, 16, 1024);
  const SdfRaster::Frame frame = SdfRaster::IconFrame(size);
  std::vector<float> rgba(static_cast<std::size_t>(size) * size * 4, 0.0f);
  auto layer = [&](const Sdf& shape, Color c) {
    Paint(rgba, SdfRaster::Coverage(shape, size, size, frame), c);
  };

  layer(Sdf::Box({0, 0}, {0.96f, 0.96f}, 0.34f), Color{0.10f, 0.11f, 0.18f, 1});
  layer(Sdf::Box({0, 0}, {0.96f, 0.96f}, 0.34f).Outline(0.025f), Color{0.22f, 0.24f, 0.36f, 1});
  // A 2x2 grid (y points down): an L of three green blocks and a fourth, cyan, about to join it.
  constexpr float kAt = 0.29f, kHalf = 0.245f, kRound = 0.08f;
  struct Block {
    Vec2 centre;
    Color color;
  };
  const Block blocks[] = {
      {{-kAt, -kAt}, FromSettings(1)},
      {{-kAt, kAt}, FromSettings(1)},
      {{kAt, kAt}, FromSettings(1)},
      {{kAt, -kAt - 0.06f}, FromSettings(5)},
  };
  for (const Block& b : blocks) {
    layer(Sdf::Box(b.centre, {kHalf, kHalf}, kRound), b.color);
    // A lit top edge, as the blocks on the board have.
    layer(Sdf::Box(b.centre, {kHalf, kHalf}, kRound) &
              Sdf::Box({b.centre.x, b.centre.y - kHalf * 0.7f}, {kHalf, kHalf * 0.3f}),
          Color{1, 1, 1, 0.22f});
  }

  auto tex = std::make_shared<Texture>();
  tex->width = size;
  tex->height = size;
  tex->rgba.resize(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i)
    tex->rgba[i] = static_cast<std::uint8_t>(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f));
  return tex;
}

}  // namespace vorna
