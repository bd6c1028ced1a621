#pragma once

#include "platform/collider.h"

namespace platform {

/// A capsule along the object's y axis; `height` is the total height, caps included (a height
/// below twice the radius gives a sphere). The radius scales with the larger of the x and z
/// scales, the height with the y scale.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider(float radius, float height, const Vec3& center = {}, bool trigger = false)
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
