#pragma once

#include "platform/collider.h"

namespace platform {

/// An upright cylinder along the object's y axis, `height` tall (a thin one is a disc). The
/// radius scales with the larger of the x and z scales, the height with the y scale.
class CylinderCollider : public Collider {
 public:
  CylinderCollider(float radius, float height, const Vec3& center = {}, bool trigger = false)
      : Collider(center, trigger), radius_(radius), height_(height) {}

  float Radius() const { return radius_; }
  float Height() const { return height_; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;

 private:
  float radius_;
  float height_;
};

}  // namespace platform
