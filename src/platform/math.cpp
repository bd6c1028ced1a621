#include "platform/math.h"

#include <cmath>

namespace platform::math {

Quat AngleAxis(float degrees, const Vec3& axis) {
  return glm::angleAxis(degrees * kDegToRad, glm::normalize(axis));
}

Quat Euler(float x, float y, float z) {
  return AngleAxis(y, kUp) * AngleAxis(x, kRight) * AngleAxis(z, kForward);
}

namespace {
float To360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // fmod of a tiny negative value can round up to exactly 360.
  return d >= 360.0f ? 0.0f : d;
}
}  // namespace

Vec3 EulerAngles(const Quat& rotation) {
  // For R = Ry * Rx * Rz: m[1][2] = -sin x, m[0][2] / m[2][2] = tan y, m[1][0] / m[1][1] = tan z
  // (row, column). GLM matrices are indexed [column][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  const float m12 = m[2][1];
  float x, y, z;
  if (std::abs(m12) < 0.999999f) {
    x = std::asin(-m12);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    x = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {To360(x * kRadToDeg), To360(y * kRadToDeg), To360(z * kRadToDeg)};
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
  const Vec3 toTarget = target - current;
  const float distance = glm::length(toTarget);
  if (distance == 0.0f || (maxDistance >= 0.0f && distance <= maxDistance)) return target;
  return current + toTarget / distance * maxDistance;
}

float VerticalFov(float horizontalDegrees, float aspect) {
  return 2.0f * std::atan(std::tan(horizontalDegrees * kDegToRad / 2.0f) / aspect) * kRadToDeg;
}

}  // namespace platform::math
