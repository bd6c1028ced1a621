#pragma once

#include "platform/physics/collider.h"

namespace platform {

/// A sphere centred at `center`. A non-uniform scale uses its largest axis.
class SphereCollider : public Collider {
 public:
  explicit SphereCollider(float radius, const Vec3& center = {}, bool trigger = false)
      : Collider(center, trigger), radius_(radius) {}

  float Radius() const { return radius_; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;

 private:
  float radius_;
};

}  // namespace platform
