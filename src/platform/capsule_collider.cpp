#include "platform/capsule_collider.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace platform {

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const Vec3& scale) const {
  const Vec3 s = glm::abs(scale);
  const float radius = std::max(std::abs(radius_) * std::max(s.x, s.z), 1e-4f);
  const float height = std::abs(height_) * s.y;
  // Bullet's height is the straight part between the two caps.
  return std::make_unique<btCapsuleShape>(radius, std::max(height - 2 * radius, 0.0f));
}

}  // namespace platform
