#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

// World coordinates: x right, y up, z forward, in scene units. With these axes the ordinary
// quaternion formulas give the game's rotations: +x lowers the nose, +y turns right, +z banks left.
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// A colour as four floats (red, green, blue, alpha) in 0 to 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace math {

inline constexpr float kRadToDeg = 57.29578f;
inline constexpr float kDegToRad = 1.0f / kRadToDeg;

inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};

inline Quat Identity() { return Quat(1, 0, 0, 0); }

/// Rotation about an axis by an angle in degrees.
Quat AngleAxis(float degrees, const Vec3& axis);

/// Rotation from Euler angles in degrees, applied z first, then x, then y (q = qy * qx * qz).
Quat Euler(float x, float y, float z);
inline Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }

/// Euler angles in degrees of a rotation (the inverse of Euler), each brought into 0 to 360.
Vec3 EulerAngles(const Quat& rotation);
/// The x and z of EulerAngles, exactly as it gives them, without the y angle's work: pitch and
/// roll, for the code that reads them every step or frame.
Vec2 EulerAnglesXZ(const Quat& rotation);

/// An angle in degrees from 0..360 to -180..180: a value of 180 or more becomes value - 360.
inline float WrapAngle180(float degrees) { return degrees >= 180.0f ? degrees - 360.0f : degrees; }

// The rotated axes, written out: q * axis with the products by the axis' zeros and ones left out,
// which gives the same values as the general formula for a third of its work (the control law
// asks for all three every step).
inline Vec3 Forward(const Quat& q) {
  return {(q.y * q.w + q.x * q.z) * 2, (-(q.x * q.w) + q.y * q.z) * 2, 1 + (-(q.x * q.x) - q.y * q.y) * 2};
}
inline Vec3 Right(const Quat& q) {
  return {1 + (-(q.y * q.y) - q.z * q.z) * 2, (q.z * q.w + q.x * q.y) * 2, (-(q.y * q.w) + q.x * q.z) * 2};
}
inline Vec3 Up(const Quat& q) {
  return {(-(q.z * q.w) + q.x * q.y) * 2, 1 + (-(q.z * q.z) - q.x * q.x) * 2, (q.x * q.w + q.y * q.z) * 2};
}

/// Moves `current` toward `target` by at most `maxDistance`; lands exactly on the target when it
/// is that close (or already there).
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);

/// Vertical field of view in degrees for a horizontal one at the given aspect (width / height).
float VerticalFov(float horizontalDegrees, float aspect);

}  // namespace math
}  // namespace platform
