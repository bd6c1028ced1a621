#pragma once

#include "platform/core/math.h"
#include "platform/core/ray.h"

namespace platform {

/// An infinite plane: the points x with dot(normal, x) + distance = 0. `normal` is unit length.
struct Plane {
  Vec3 normal{0, 1, 0};
  float distance = 0;

  /// The plane through `point` facing `normal` (normalized here).
  static Plane Through(const Vec3& normal, const Vec3& point);

  /// Distance from the plane in world units: positive on the side the normal faces.
  float SignedDistance(const Vec3& point) const { return glm::dot(normal, point) + distance; }

  /// Where the ray meets the plane, from either side. True, with `enter` the distance along the
  /// ray, when the ray hits at or in front of its origin; false, with `enter` 0, when the ray is
  /// parallel to the plane or points away from it.
  bool Raycast(const Ray& ray, float& enter) const;
};

}  // namespace platform
