#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Math.h"

namespace vorna {

// A flat shape given by its signed distance: negative inside, zero on the edge, positive outside,
// in whatever units the caller draws in (the icons use a square from -1 to 1, y pointing down).
// Primitives give the exact distance; the set operations keep it exact outside and near the edges,
// which is all the antialiasing needs.
class Sdf {
 public:
  using Fn = std::function<float(Vec2)>;

  explicit Sdf(Fn fn) : fn_(std::move(fn)) {}

  float operator()(Vec2 p) const { return fn_(p); }

  static Sdf Circle(Vec2 centre, float radius);
  // A circle's outline: the band of `halfWidth` either side of the circle.
  static Sdf Ring(Vec2 centre, float radius, float halfWidth);
  // An axis-aligned box with rounded corners (`cornerRadius` is clamped to the half size).
  static Sdf Box(Vec2 centre, Vec2 halfSize, float cornerRadius = 0);
  // A segment thickened to `radius`: a stroke with round caps.
  static Sdf Capsule(Vec2 a, Vec2 b, float radius);
  // Part of a ring with round caps, from angle `from` to angle `to` (radians, growing clockwise on
  // screen because y points down; `to` may exceed `from` by up to a full turn).
  static Sdf Arc(Vec2 centre, float radius, float from, float to, float halfWidth);
  // An ellipse with semi-axes `radii`, turned by `angle` (radians). The distance is the usual close
  // estimate rather than the exact one, good within a pixel for gentle ellipses like note heads.
  static Sdf Ellipse(Vec2 centre, Vec2 radii, float angle = 0);
  // Any simple polygon, convex or not, in either winding; inside by the even-odd rule.
  static Sdf Polygon(std::vector<Vec2> points);
  static Sdf Triangle(Vec2 a, Vec2 b, Vec2 c) { return Polygon({a, b, c}); }

  Sdf operator|(const Sdf& other) const;  // union
  Sdf operator&(const Sdf& other) const;  // intersection
  Sdf operator-(const Sdf& other) const;  // this with `other` cut away

  // Grown by `amount` (shrunk when negative): grown corners turn round.
  Sdf Rounded(float amount) const;
  // The band of `halfWidth` either side of this shape's edge.
  Sdf Outline(float halfWidth) const;
  Sdf Translated(Vec2 offset) const;
  // Turned by `angle` radians about the point `pivot`.
  Sdf Rotated(float angle, Vec2 pivot = {}) const;

 private:
  Fn fn_;
};

}  // namespace vorna
