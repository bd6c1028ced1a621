/*
 * Tests a point against the arch's bounding box, then against its rounded top.
 */
#include "world/arch_opening.h"

#include <cmath>

bool ArchOpening::Contains(platform::Vec2 point) const {
  if (std::abs(point.x) > radius_ || point.y < -halfHeight_ || point.y > halfHeight_) return false;
  // Width 2 and height 3 give 1.5 - 1 = 0.5.
  const float spring = halfHeight_ - radius_;
  if (point.y <= spring) return true;
  return std::hypot(point.x, point.y - spring) <= radius_;
}
