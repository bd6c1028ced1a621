#pragma once

// Conversions at the boundary with Bullet, which works in the same axes and units as the game.
// Only the physics sources include this.

#include <btBulletDynamicsCommon.h>

#include "platform/core/math.h"

namespace platform::bullet {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const Vec3& position, const Quat& rotation) {
  return btTransform(ToBt(rotation), ToBt(position));
}
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// What a Bullet collision object's user pointer is (its user index says): a RigidBody, a
/// Collider, or none for the static compound (its children's shapes point at their colliders).
enum ObjectKind : int { kNone = -1, kBodyObject = 1, kColliderObject = 2, kStaticObject = 3 };

}  // namespace platform::bullet
