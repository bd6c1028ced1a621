#include "platform/physics/cylinder_collider.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace platform {

std::unique_ptr<btCollisionShape> CylinderCollider::MakeShape(const Vec3& scale) const {
  const float radius = ScaledRadius(scale);
  const float halfHeight = std::max(ScaledHeight(scale) * 0.5f, 1e-4f);
  auto cylinder = std::make_unique<btCylinderShape>(btVector3(radius, halfHeight, radius));
  // Bullet keeps its margin inside the cylinder; a disc needs a thinner one or its core would
  // turn inside out.
  cylinder->setMargin(std::min(cylinder->getMargin(), std::min(radius, halfHeight) * 0.5f));
  return cylinder;
}

}  // namespace platform
