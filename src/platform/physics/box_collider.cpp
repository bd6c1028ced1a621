#include "platform/physics/box_collider.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

namespace platform {

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const Vec3& scale) const {
  const Vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, Vec3(1e-4f));
  auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
  // Bullet keeps its margin inside the box; a thin box (a propeller volume) needs a thinner one
  // or its inner core would turn inside out.
  const float thinnest = std::min({half.x, half.y, half.z});
  box->setMargin(std::min(box->getMargin(), thinnest * 0.5f));
  return box;
}

}  // namespace platform
