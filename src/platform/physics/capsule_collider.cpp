#include "platform/physics/capsule_collider.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace platform {

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const Vec3& scale) const {
  const float radius = ScaledRadius(scale);
  // Bullet's height is the straight part between the two caps.
  return std::make_unique<btCapsuleShape>(radius, std::max(ScaledHeight(scale) - 2 * radius, 0.0f));
}

}  // namespace platform
