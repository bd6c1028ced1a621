#include "platform/core/plane.h"

#include <cmath>

namespace platform {

Plane Plane::Through(const Vec3& normal, const Vec3& point) {
  const Vec3 unit = glm::normalize(normal);
  return {unit, -glm::dot(unit, point)};
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
  enter = 0;
  const float along = glm::dot(normal, ray.direction);
  // So close to parallel that the hit, if any, is far beyond anything in a scene.
  if (std::abs(along) < 1e-6f) return false;
  const float t = -SignedDistance(ray.origin) / along;
  if (t < 0) return false;
  enter = t;
  return true;
}

}  // namespace platform
