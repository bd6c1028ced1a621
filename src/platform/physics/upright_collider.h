#pragma once

#include "platform/physics/collider.h"

namespace platform {

/// A round collider standing along the object's y axis, with a radius and a height: the common
/// part of the capsule and the cylinder. The radius scales with the larger of the x and z
/// scales, the height with the y scale.
class UprightCollider : public Collider {
 public:
  float Radius() const { return radius_; }
  float Height() const { return height_; }

 protected:
  UprightCollider(float radius, float height, const Vec3& center, bool trigger)
      : Collider(center, trigger), radius_(radius), height_(height) {}

  /// The radius and the height at this world scale, never quite zero (Bullet needs a volume).
  float ScaledRadius(const Vec3& scale) const;
  float ScaledHeight(const Vec3& scale) const;

 private:
  float radius_;
  float height_;
};

}  // namespace platform
