#pragma once

#include "platform/physics/upright_collider.h"

namespace platform {

/// An upright cylinder along the object's y axis, `height` tall (a thin one is a disc).
class CylinderCollider : public UprightCollider {
 public:
  CylinderCollider(float radius, float height, const Vec3& center = {}, bool trigger = false)
      : UprightCollider(radius, height, center, trigger) {}

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;
};

}  // namespace platform
