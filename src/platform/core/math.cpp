#include "platform/core/math.h"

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
  // fmod leaves a value under one turn as it is; most angles are, and fmod is not free.
  float d = std::abs(degrees) < 360.0f ? degrees : std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  // A tiny negative value plus 360 can round up to exactly 360.
  return d >= 360.0f ? 0.0f : d;
}

/// The rotation's matrix for R = Ry * Rx * Rz: m[1][2] = -sin x, m[0][2] / m[2][2] = tan y,
/// m[1][0] / m[1][1] = tan z (row, column). GLM matrices are indexed [column][row].
glm::mat3 EulerMatrix(const Quat& rotation) { return glm::mat3_cast(glm::normalize(rotation)); }

/// Away from looking straight up or down, where y and z turn about the same axis.
bool Upright(const glm::mat3& m) { return std::abs(m[2][1]) < 0.999999f; }

/// x in radians; straight up or down it is a quarter turn.
float XRadians(const glm::mat3& m) {
  const float m12 = m[2][1];
  if (Upright(m)) return std::asin(-m12);
  return m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
}
}  // namespace

Vec3 EulerAngles(const Quat& rotation) {
  const glm::mat3 m = EulerMatrix(rotation);
  const float x = XRadians(m);
  float y, z;
  if (Upright(m)) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Put all of the turn about the vertical in y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {To360(x * kRadToDeg), To360(y * kRadToDeg), To360(z * kRadToDeg)};
}

Vec2 EulerAnglesXZ(const Quat& rotation) {
  const glm::mat3 m = EulerMatrix(rotation);
  const float z = Upright(m) ? std::atan2(m[0][1], m[1][1]) : 0.0f;
  return {To360(XRadians(m) * kRadToDeg), To360(z * kRadToDeg)};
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
