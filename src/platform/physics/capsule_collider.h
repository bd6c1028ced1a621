#pragma once

#include "platform/physics/upright_collider.h"

namespace platform {

/// A capsule along the object's y axis; `height` is the total height, caps included (a height
/// below twice the radius gives a sphere).
class CapsuleCollider : public UprightCollider {
 public:
  CapsuleCollider(float radius, float height, const Vec3& center = {}, bool trigger = false)
      : UprightCollider(radius, height, center, trigger) {}

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;
};

}  // namespace platform
