#include "scenes/art/Sdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "scenes/art/SdfRaster.h"

namespace {

using vorna::Sdf;
using vorna::SdfRaster;
using vorna::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

struct DistanceCase {
  std::string what;
  Sdf shape;
  Vec2 point;
  float expected;
};

// Distances worked out by hand from the geometry, inside (negative), on the edge and outside,
// including the places each formula is easiest to get wrong: box corners, capsule caps, arc ends,
// the notch of a concave polygon.
TEST(Sdf, PrimitivesGiveTheDistanceToTheirEdge) {
  const Sdf box = Sdf::Box({0, 0}, {2, 1}, 0.5f);
  const Sdf arc = Sdf::Arc({0, 0}, 1, 0, kPi / 2, 0.1f);  // from +x round to +y (down on screen)
  // A "U": the notch between its arms is outside.
  const Sdf cup = Sdf::Polygon({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
  const std::vector<DistanceCase> cases = {
      {"circle centre", Sdf::Circle({1, 1}, 2), {1, 1}, -2},
      {"circle outside", Sdf::Circle({1, 1}, 2), {4, 5}, 3},
      {"ring on its circle", Sdf::Ring({0, 0}, 2, 0.25f), {0, 2}, -0.25f},
      {"ring hole centre", Sdf::Ring({0, 0}, 2, 0.25f), {0, 0}, 1.75f},
      {"box side", box, {0, 3}, 2},
      {"box inside", box, {0, 0.25f}, -0.75f},
      // The rounded corner's circle has its centre at (1.5, 0.5) and radius 0.5.
      {"box past the corner", box, {2.5f, 1.5f}, std::sqrt(2.0f) - 0.5f},
      {"box corner radius clamped", Sdf::Box({0, 0}, {1, 1}, 5), {2, 0}, 1},
      {"capsule beside", Sdf::Capsule({0, 0}, {4, 0}, 0.5f), {2, 2}, 1.5f},
      {"capsule past the end cap", Sdf::Capsule({0, 0}, {4, 0}, 0.5f), {7, 4}, 4.5f},
      {"capsule zero length", Sdf::Capsule({1, 1}, {1, 1}, 1), {1, 4}, 2},
      {"arc on its middle", arc, {std::cos(kPi / 4), std::sin(kPi / 4)}, -0.1f},
      {"arc beyond its end", arc, {-1, 0}, std::sqrt(2.0f) - 0.1f},  // nearest end is (0, 1)
      {"arc across the gap", arc, {0, -1}, std::sqrt(2.0f) - 0.1f},  // nearest end is (1, 0)
      {"ellipse centre", Sdf::Ellipse({0, 0}, {2, 1}), {0, 0}, -1},
      {"ellipse on a tip", Sdf::Ellipse({0, 0}, {2, 1}), {2, 0}, 0},
      {"ellipse turned", Sdf::Ellipse({0, 0}, {2, 1}, kPi / 2), {0, 3}, 1},
      {"polygon inside an arm", cup, {0.5f, 2}, -0.5f},
      {"polygon in the notch", cup, {1.5f, 2}, 0.5f},
      {"polygon below", cup, {1.5f, -2}, 2},
      {"triangle reversed winding", Sdf::Triangle({0, 0}, {0, 4}, {4, 0}), {1, 1}, -1},
      {"empty polygon is nowhere", Sdf::Polygon({}), {0, 0}, 1e9f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.shape(c.point), c.expected, 1e-4f) << c.what;
}

TEST(Sdf, CombinationsAndTransformsActOnTheShape) {
  const Sdf a = Sdf::Circle({0, 0}, 1);
  const Sdf b = Sdf::Circle({1.5f, 0}, 1);
  const Sdf bar = Sdf::Box({2, 0}, {1, 0.25f});
  const std::vector<DistanceCase> cases = {
      {"union takes the nearer", a | b, {2.5f, 0}, 0},
      {"union inside either", a | b, {-0.5f, 0}, -0.5f},
      {"intersection needs both", a & b, {-0.5f, 0}, 1},
      {"intersection lens", a & b, {0.75f, 0}, -0.25f},
      {"cut removes the overlap", a - b, {0.75f, 0}, 0.25f},
      {"cut keeps the rest", a - b, {-0.5f, 0}, -0.5f},
      {"rounded grows", a.Rounded(0.5f), {2, 0}, 0.5f},
      {"outline is a band", a.Outline(0.1f), {0, 0}, 0.9f},
      {"outline on the edge", a.Outline(0.1f), {1, 0}, -0.1f},
      {"translated", a.Translated({3, 4}), {3, 4}, -1},
      // The bar from x 1 to 3 turned a quarter turn clockwise on screen (y down) about the origin
      // lies from y 1 to 3.
      {"rotated quarter turn", bar.Rotated(kPi / 2), {0, 2}, -0.25f},
      {"rotated quarter turn, old place empty", bar.Rotated(kPi / 2), {2, 0}, std::hypot(1.75f, 1.0f)},
      {"rotated about a pivot", bar.Rotated(kPi, {2, 0}), {2, 0}, -0.25f},
      {"rotated about a pivot keeps size", bar.Rotated(kPi, {3, 0}), {4.5f, 0}, -0.25f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.shape(c.point), c.expected, 1e-4f) << c.what;
}

float Sum(const std::vector<float>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0f);
}

// Coverage from the distance must keep areas right, or thin strokes thicken or vanish at small
// sizes: a shape's covered area matches its true area to a fraction of its edge length.
TEST(SdfRaster, CoverageKeepsTheAreaOfAShape) {
  struct AreaCase {
    std::string what;
    Sdf shape;
    float area;  // pixels
  };
  const std::vector<AreaCase> cases = {
      {"disc", Sdf::Circle({32.3f, 31.7f}, 20), kPi * 400},
      {"thin ring", Sdf::Ring({32, 32}, 20, 1.5f), 2 * kPi * 20 * 3},
      {"tilted stroke", Sdf::Capsule({10, 12}, {50, 40}, 2), std::hypot(40.0f, 28.0f) * 4 + kPi * 4},
      {"off-grid box", Sdf::Box({31.25f, 30.6f}, {12.3f, 7.1f}), 24.6f * 14.2f},
  };
  for (const auto& c : cases) {
    std::vector<float> cover = SdfRaster::Coverage(c.shape, 64, 64, {{0, 0}, 1});
    EXPECT_NEAR(Sum(cover), c.area, c.area * 0.01f) << c.what;
    for (float v : cover) ASSERT_TRUE(v >= 0 && v <= 1) << c.what;
  }
}

TEST(SdfRaster, TheFrameMapsPixelsToShapeUnits) {
  // A disc of radius 0.5 on the icon square covers a quarter of the square's width at any size.
  const Sdf disc = Sdf::Circle({0.5f, -0.5f}, 0.5f);  // centred in the top-right quadrant
  for (int size : {16, 48, 128}) {
    std::vector<float> cover = SdfRaster::Coverage(disc, size, size, SdfRaster::IconFrame(size));
    const float area = Sum(cover), expected = kPi * (size / 4.0f) * (size / 4.0f);
    EXPECT_NEAR(area, expected, expected * 0.03f) << size;
    EXPECT_FLOAT_EQ(cover[static_cast<std::size_t>(size / 4) * size + 3 * size / 4], 1.0f) << size;
    EXPECT_FLOAT_EQ(cover[static_cast<std::size_t>(3 * size / 4) * size + size / 4], 0.0f) << size;
  }
}

TEST(SdfRaster, EdgesAreAntialiasedOverAboutOnePixel) {
  // A vertical edge at x = 10.25: pixel 10 spans 10 to 11 and a quarter of it lies inside; the
  // pixels either side are wholly in or out.
  const Sdf half = Sdf::Box({-100, 0}, {110.25f, 1000});
  std::vector<float> row = SdfRaster::Coverage(half, 14, 1, {{0, 0}, 1});
  EXPECT_FLOAT_EQ(row[8], 1.0f);
  EXPECT_FLOAT_EQ(row[9], 1.0f);
  EXPECT_NEAR(row[10], 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(row[11], 0.0f);
}

TEST(SdfRaster, WhiteMaskIsWhiteEverywhereWithCoverageAsAlpha) {
  const Sdf disc = Sdf::Circle({0, 0}, 0.6f);
  auto tex = SdfRaster::IconMask(disc, 40);
  ASSERT_EQ(tex->width, 40);
  ASSERT_EQ(tex->height, 40);
  ASSERT_EQ(tex->rgba.size(), 40u * 40 * 4);
  std::vector<float> cover = SdfRaster::Coverage(disc, 40, 40, SdfRaster::IconFrame(40));
  for (std::size_t i = 0; i < cover.size(); ++i) {
    ASSERT_EQ(tex->rgba[i * 4], 255) << i;
    ASSERT_EQ(tex->rgba[i * 4 + 1], 255) << i;
    ASSERT_EQ(tex->rgba[i * 4 + 2], 255) << i;
    ASSERT_EQ(tex->rgba[i * 4 + 3], static_cast<int>(std::lround(cover[i] * 255))) << i;
  }
  // Distinct textures for the renderer's cache.
  EXPECT_NE(SdfRaster::IconMask(disc, 40)->id, tex->id);
  // Nothing to draw at a non-positive size, and no crash.
  EXPECT_TRUE(SdfRaster::WhiteMask(disc, -3, 5, {})->rgba.empty());
}

}  // namespace
