#include "scenes/art/AppIcon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "board/SSettings.h"

namespace {

using vorna::AppIcon;
using vorna::Texture;

struct Rgba {
  int r, g, b, a;
};

Rgba At(const Texture& t, int x, int y) {
  const std::uint8_t* p = &t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The pixel at the centre of the board cell in `row` and `col` (0 to 2) of an icon of this size.
Rgba CellCentre(const Texture& t, int row, int col) {
  const auto pixel = [&](int index) {
    return static_cast<int>((1.0f + (index - 1) * 0.48f) * 0.5f * t.width);
  };
  return At(t, pixel(col), pixel(row));
}

double MeanAlpha(const Texture& t) {
  double sum = 0;
  for (std::size_t i = 3; i < t.rgba.size(); i += 4) sum += t.rgba[i];
  return sum / (255.0 * t.width * t.height);
}

TEST(AppIcon, IsSquareAtTheAskedSizeWithinItsLimits) {
  const struct {
    int asked, made;
  } cases[] = {{48, 48},
               {512, 512},
               {AppIcon::kMinSize, AppIcon::kMinSize},
               {0, AppIcon::kMinSize},
               {-3, AppIcon::kMinSize},
               {100000, AppIcon::kMaxSize}};
  for (const auto& c : cases) {
    const auto icon = AppIcon::Render(c.asked);
    EXPECT_EQ(icon->width, c.made) << c.asked;
    EXPECT_EQ(icon->height, c.made) << c.asked;
    EXPECT_EQ(icon->rgba.size(), static_cast<std::size_t>(c.made) * c.made * 4) << c.asked;
  }
}

TEST(AppIcon, IsARoundedTileWithAMarginAndTheBoardCellsOnIt) {
  for (int size : {48, 128, 512}) {
    SCOPED_TRACE(size);
    const auto icon = AppIcon::Render(size);
    const int last = size - 1, mid = size / 2;
    // Rounded corners and a margin on every side: transparent there, opaque just inside the tile.
    for (const auto& [x, y] :
         {std::array{0, 0}, {last, 0}, {0, last}, {last, last}, {mid, 0}, {0, mid}, {last, mid}})
      EXPECT_EQ(At(*icon, x, y).a, 0) << x << "," << y;
    const int inset = size / 12;
    for (const auto& [x, y] :
         {std::array{mid, inset}, {inset, mid}, {last - inset, mid}, {mid, last - inset}})
      EXPECT_EQ(At(*icon, x, y).a, 255) << x << "," << y;

    // The full top row takes one shape colour; the empty wells stay darker than any block.
    const vorna::Color32 rowColour = SSettings::colorArray[5];
    const Rgba top = CellCentre(*icon, 0, 1);
    EXPECT_EQ(top.a, 255);
    EXPECT_GT(top.b, top.r + 60) << "the row is not the cyan of the shape colours";
    EXPECT_GT(top.g, top.r + 60);
    EXPECT_NEAR(top.b, rowColour.b, 60);
    const Rgba well = CellCentre(*icon, 1, 1);
    EXPECT_EQ(well.a, 255);
    EXPECT_LT(well.r + well.g + well.b, 120) << "the well in the middle is not dark";
    for (const auto& [row, col] : {std::array{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}) {
      const Rgba block = CellCentre(*icon, row, col);
      EXPECT_GT(block.r + block.g + block.b, well.r + well.g + well.b + 150) << row << "," << col;
    }
  }
}

TEST(AppIcon, EverySizeCoversTheSameShare) {
  // Each size is drawn from the same shapes, not scaled: the covered area agrees to a fraction.
  const double reference = MeanAlpha(*AppIcon::Render(512));
  EXPECT_GT(reference, 0.7);
  EXPECT_LT(reference, 0.95);
  for (int size : {16, 48, 64, 128, 256})
    EXPECT_NEAR(MeanAlpha(*AppIcon::Render(size)), reference, 0.02) << size;
}

}  // namespace
