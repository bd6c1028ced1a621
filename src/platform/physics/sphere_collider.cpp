/*
 * Turns the radius into a Bullet sphere: radius 0.5 under scale (1, -3, 2) gives 1.5, with 0.0001
 * as the floor.
 */
#include "platform/physics/sphere_collider.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace platform {

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const Vec3& scale) const {
  const Vec3 s = glm::abs(scale);
  const float radius = std::max(std::abs(radius_) * std::max({s.x, s.y, s.z}), 1e-4f);
  return std::make_unique<btSphereShape>(radius);
}

}  // namespace platform
