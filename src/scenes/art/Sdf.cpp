/*
 * Builds shapes as closures that map a point to a signed distance. Primitives capture their
 * geometry by value and the operators wrap copies of their operands, so a finished shape is a
 * self-contained tree that outlives its parts and is walked afresh for each sampled point. Angles
 * are turned into sines and cosines at build time, outside that walk.
 */
#include "scenes/art/Sdf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorna {

namespace {

Vec2 Sub(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
float Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
float Length(Vec2 v) {
  return std::sqrt(Dot(v, v));
}

// Distance from p to the segment ab.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 pa = Sub(p, a), ba = Sub(b, a);
  float len2 = Dot(ba, ba);
  // The fraction of the way from a to b nearest to p, clamped so a point past an end measures to
  // that end. With a (0,0), b (2,0) and p (3,0), 6/4 clamps to 1 and the distance is 1. A
  // zero-length segment takes 0, avoiding 0/0.
  float h = len2 > 0 ? std::clamp(Dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
  return Length({pa.x - ba.x * h, pa.y - ba.y * h});
}

}  // namespace

Sdf Sdf::Circle(Vec2 centre, float radius) {
  return Sdf([=](Vec2 p) { return Length(Sub(p, centre)) - radius; });
}

Sdf Sdf::Ring(Vec2 centre, float radius, float halfWidth) {
  return Sdf([=](Vec2 p) { return std::abs(Length(Sub(p, centre)) - radius) - halfWidth; });
}

Sdf Sdf::Box(Vec2 centre, Vec2 halfSize, float cornerRadius) {
  // Keeps the inner box, halfSize less r, from turning negative. halfSize itself must not be
  // negative, because clamp needs ordered bounds.
  const float r = std::clamp(cornerRadius, 0.0f, std::min(halfSize.x, halfSize.y));
  return Sdf([=](Vec2 p) {
    float qx = std::abs(p.x - centre.x) - (halfSize.x - r);
    float qy = std::abs(p.y - centre.y) - (halfSize.y - r);
    float outside = Length({std::max(qx, 0.0f), std::max(qy, 0.0f)});
    // Inside the inner box the first term is 0 and the nearest side decides: half size (2,1) with
    // r 0 gives max(-2,-1) = -1 at the centre.
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
  });
}

Sdf Sdf::Capsule(Vec2 a, Vec2 b, float radius) {
  return Sdf([=](Vec2 p) { return SegmentDistance(p, a, b) - radius; });
}

Sdf Sdf::Arc(Vec2 centre, float radius, float from, float to, float halfWidth) {
  constexpr float kTurn = 2 * std::numbers::pi_v<float>;
  // A `to` below `from` gives a span of 0, which leaves a dot at `from`.
  const float span = std::clamp(to - from, 0.0f, kTurn);
  const Vec2 endA{centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)};
  const Vec2 endB{centre.x + radius * std::cos(from + span), centre.y + radius * std::sin(from + span)};
  return Sdf([=](Vec2 p) {
    Vec2 d = Sub(p, centre);
    // How far past `from` the point lies, walking the arc's way round, in [0, one turn).
    float along = std::fmod(std::atan2(d.y, d.x) - from, kTurn);
    // fmod keeps the sign of its dividend. With `from` at -30 degrees, a point at -90 gives -60,
    // which becomes 300 and so lies beyond a 285-degree span.
    if (along < 0) along += kTurn;
    if (along <= span) return std::abs(Length(d) - radius) - halfWidth;
    return std::min(Length(Sub(p, endA)), Length(Sub(p, endB))) - halfWidth;
  });
}

Sdf Sdf::Ellipse(Vec2 centre, Vec2 radii, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Sdf([=](Vec2 p) {
    Vec2 d = Sub(p, centre);
    Vec2 q{c * d.x + s * d.y, -s * d.x + c * d.y};  // into the ellipse's own axes
    // k0 is below 1 inside and above 1 outside, so it sets the sign. With both radii 2 and a point
    // 3 away, k0 is 1.5 and k1 is 0.75, giving a distance of 1. The radii must be non-zero.
    float k0 = Length({q.x / radii.x, q.y / radii.y});
    float k1 = Length({q.x / (radii.x * radii.x), q.y / (radii.y * radii.y)});
    // k0 * (k0 - 1) / k1 tends to the true distance at the edge; at the centre k1 is 0.
    if (k1 <= 0) return -std::min(radii.x, radii.y);
    return k0 * (k0 - 1.0f) / k1;
  });
}

Sdf Sdf::Polygon(std::vector<Vec2> points) {
  return Sdf([pts = std::move(points)](Vec2 p) {
    const std::size_t n = pts.size();
    // No points means far outside everywhere; returning here also keeps n - 1 from wrapping.
    if (n == 0) return 1e9f;
    float best = 1e9f;
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is included. A horizontal edge
    // fails the crossing test's first half, so its zero height is never divided by.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const Vec2 a = pts[j], b = pts[i];
      best = std::min(best, SegmentDistance(p, a, b));
      // Even-odd crossing of a ray towards +x.
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside ? -best : best;
  });
}

Sdf Sdf::operator|(const Sdf& other) const {
  return Sdf([a = *this, b = other](Vec2 p) { return std::min(a(p), b(p)); });
}

Sdf Sdf::operator&(const Sdf& other) const {
  return Sdf([a = *this, b = other](Vec2 p) { return std::max(a(p), b(p)); });
}

Sdf Sdf::operator-(const Sdf& other) const {
  return Sdf([a = *this, b = other](Vec2 p) { return std::max(a(p), -b(p)); });
}

Sdf Sdf::Rounded(float amount) const {
  return Sdf([a = *this, amount](Vec2 p) { return a(p) - amount; });
}

Sdf Sdf::Outline(float halfWidth) const {
  return Sdf([a = *this, halfWidth](Vec2 p) { return std::abs(a(p)) - halfWidth; });
}

Sdf Sdf::Translated(Vec2 offset) const {
  return Sdf([a = *this, offset](Vec2 p) { return a(Sub(p, offset)); });
}

Sdf Sdf::Rotated(float angle, Vec2 pivot) const {
  const float c = std::cos(angle), s = std::sin(angle);
  return Sdf([a = *this, c, s, pivot](Vec2 p) {
    // Turning the shape by +angle is sampling it at the point turned back by -angle.
    Vec2 d = Sub(p, pivot);
    return a({pivot.x + c * d.x + s * d.y, pivot.y - s * d.x + c * d.y});
  });
}

}  // namespace vorna
