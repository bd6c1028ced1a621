#include "world/gate_opening.h"

#include <cmath>

bool GateOpening::Passed(const platform::Vec3& from, const platform::Vec3& to) const {
  // Forwards only: a drone flown back through the opening, or sitting in its plane, passes nothing.
  if (!(from.z < 0 && to.z >= 0)) return false;
  const float t = -from.z / (to.z - from.z);
  const platform::Vec3 crossing = from + (to - from) * t;
  return Contains({crossing.x, crossing.y});
}

bool RectangleOpening::Contains(platform::Vec2 point) const {
  return std::abs(point.x) <= halfWidth_ && std::abs(point.y) <= halfHeight_;
}
