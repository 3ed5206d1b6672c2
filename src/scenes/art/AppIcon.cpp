#include "scenes/art/AppIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/SSettings.h"
#include "scenes/art/Sdf.h"
#include "scenes/art/SdfRaster.h"
#include "scenes/ui/UiKit.h"

namespace vorna {

namespace {

struct Rgb {
  float r, g, b;
};

Rgb FromColor(Color c) {
  return {c.r, c.g, c.b};
}

Rgb Scaled(Rgb c, float k) {
  return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f), std::clamp(c.b * k, 0.0f, 1.0f)};
}

Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Premultiplied colour being built up layer by layer.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
  void Over(Rgb c, float coverage) {
    r = c.r * coverage + r * (1 - coverage);
    g = c.g * coverage + g * (1 - coverage);
    b = c.b * coverage + b * (1 - coverage);
    a = coverage + a * (1 - coverage);
  }
};

// The tile fills most of the square but leaves the small margin launchers expect around an icon.
constexpr float kTileHalf = 0.9f;
constexpr float kTileRadius = 0.34f;
// A 3 x 3 corner of the board: cells on a pitch of 0.48 with a narrow gap between them.
constexpr float kPitch = 0.48f;
constexpr float kCellHalf = 0.205f;
constexpr float kCellRadius = 0.07f;

// Which shape colour each cell holds, row by row; -1 is an empty well.
constexpr std::array<std::array<int, 3>, 3> kCells = {{
    {5, 5, 5},   // a full row, about to clear
    {1, -1, 2},  // an L shape's stem and a single block
    {1, 1, -1},
}};

}  // namespace

TexturePtr AppIcon::Render(int size) {
  size = std::clamp(size, kMinSize, kMaxSize);
  const SdfRaster::Frame frame = SdfRaster::IconFrame(size);
  const float toPixels = 1.0f / frame.unitsPerPixel;

  const Sdf tile = Sdf::Box({0, 0}, {kTileHalf, kTileHalf}, kTileRadius);
  struct Cell {
    Sdf shape;
    Vec2 centre;
    int colour;
  };
  std::vector<Cell> cells;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const Vec2 centre{(col - 1) * kPitch, (row - 1) * kPitch};
      cells.push_back({Sdf::Box(centre, {kCellHalf, kCellHalf}, kCellRadius), centre, kCells[row][col]});
    }
  }

  const Rgb tileTop = FromColor(::ui::palette::kCardEdge);
  const Rgb tileBottom = FromColor(::ui::palette::kCard);
  const Rgb well = Scaled(FromColor(::ui::palette::kWell), 0.8f);

  auto tex = std::make_shared<Texture>();
  tex->width = size;
  tex->height = size;
  tex->rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    const float py = frame.origin.y + (static_cast<float>(y) + 0.5f) * frame.unitsPerPixel;
    for (int x = 0; x < size; ++x) {
      const float px = frame.origin.x + (static_cast<float>(x) + 0.5f) * frame.unitsPerPixel;
      const Vec2 p{px, py};
      Pixel out;
      const float tileCover = SdfRaster::CoverageAt(tile(p) * toPixels);
      if (tileCover > 0) {
        out.Over(Mix(tileTop, tileBottom, std::clamp((py + kTileHalf) / (2 * kTileHalf), 0.0f, 1.0f)),
                 tileCover);
        for (const Cell& cell : cells) {
          const float d = cell.shape(p);
          const float cover = SdfRaster::CoverageAt(d * toPixels);
          if (cover <= 0) continue;
          if (cell.colour < 0) {
            out.Over(well, cover);
            continue;
          }
          // The same light as the board's blocks: a bright rim towards the top left, a shaded one
          // towards the bottom right, a faint sheen over the upper half.
          const Rgb base = FromColor(Color::FromBytes(::SSettings::colorArray[cell.colour]));
          const Vec2 local{px - cell.centre.x, py - cell.centre.y};
          const float bevel = kCellHalf * 0.3f;
          float shade = 0.92f;
          if (-d < bevel) {
            const float edge = 1.0f + d / bevel;  // 1 at the rim, 0 at the bevel's inner end
            const float dir = (-local.x - local.y) / (std::abs(local.x) + std::abs(local.y) + 1e-4f);
            shade += edge * 0.28f * dir;
          }
          shade += std::clamp(-local.y / kCellHalf, 0.0f, 1.0f) * 0.12f;
          out.Over(Scaled(Mix(base, {1, 1, 1}, 0.12f), shade), cover);
        }
      }
      std::uint8_t* px8 = &tex->rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (out.a <= 0) continue;
      px8[0] = Color::ChannelToByte(out.r / out.a);
      px8[1] = Color::ChannelToByte(out.g / out.a);
      px8[2] = Color::ChannelToByte(out.b / out.a);
      px8[3] = Color::ChannelToByte(out.a);
    }
  }
  return tex;
}

}  // namespace vorna
