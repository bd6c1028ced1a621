/*
 * Gives world sizes without signs: radius 2 under scale (1, 5, -3) becomes 6, and height 2 becomes
 * 10.
 */
#include "platform/physics/upright_collider.h"

#include <algorithm>
#include <cmath>

namespace platform {

float UprightCollider::ScaledRadius(const Vec3& scale) const {
  return std::max(std::abs(radius_) * std::max(std::abs(scale.x), std::abs(scale.z)), 1e-4f);
}

float UprightCollider::ScaledHeight(const Vec3& scale) const { return std::abs(height_) * std::abs(scale.y); }

}  // namespace platform
