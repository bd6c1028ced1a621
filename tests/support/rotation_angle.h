#pragma once

#include <algorithm>
#include <cmath>

#include "platform/core/math.h"

namespace testsupport {

/// The angle between two rotations, in degrees (0 to 180). Worked out in double from the chord
/// between the quaternions: float's acos near 1 alone is off by 0.04 degrees.
inline double DegreesBetween(const platform::Quat& a, const platform::Quat& b) {
  const glm::dquat da = glm::normalize(glm::dquat(a)), db = glm::normalize(glm::dquat(b));
  const double chord = glm::length(da - db * (glm::dot(da, db) < 0 ? -1.0 : 1.0));
  return 4 * std::asin(std::min(1.0, chord / 2)) * 57.29577951308232;
}

}  // namespace testsupport
