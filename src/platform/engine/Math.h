/*
 * Small value types for points, offsets, scales and pixel rectangles, all zero by default and with
 * no check on negative sizes.
 */
#pragma once

#include <cmath>

namespace vorna {

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  // z may be left out, so a flat point is written {x, y}.
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  // Component-wise product: how a parent's scale applies to a child's offset.
  constexpr Vec3 Scaled(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
  // Compares floats exactly, with no tolerance, so computed positions may differ by rounding.
  constexpr bool operator==(const Vec3& o) const = default;

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  static float Distance(const Vec3& a, const Vec3& b) { return (a - b).Length(); }
  static constexpr Vec3 One() { return {1, 1, 1}; }
};

struct RectF {
  float x = 0, y = 0, w = 0, h = 0;  // x, y: top-left corner in pixels
};

struct RectI {
  int x = 0, y = 0, w = 0, h = 0;
};

}  // namespace vorna
