/*
 * Tests a world point against the object's scaled rectangle, edges included, ignoring z and
 * rotation.
 */
#include "platform/engine/Collider.h"

#include <cmath>

#include "platform/engine/SceneObject.h"

namespace vorna {

bool BoxCollider::Contains(Vec3 p) const {
  const SceneObject* o = gameObject();
  if (!o) return false;
  Vec3 scale = o->lossyScale();
  Vec3 center = o->position() + Vec3{offset.x, offset.y, 0}.Scaled(scale);
  // A mirrored object has negative scale; abs() keeps the half sizes positive.
  float hw = size.x * std::abs(scale.x) / 2, hh = size.y * std::abs(scale.y) / 2;
  return std::abs(p.x - center.x) <= hw && std::abs(p.y - center.y) <= hh;
}

}  // namespace vorna
