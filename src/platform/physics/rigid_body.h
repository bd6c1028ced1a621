#pragma once

#include <memory>

#include "platform/scene/component.h"
#include "platform/core/math.h"

class btCompoundShape;
class btRigidBody;

namespace platform {

class PhysicsWorld;

struct RigidBodySettings {
  /// Kilograms; a body needs a positive mass (a non-positive one is replaced by 1, with a warning).
  float mass = 1;
  /// Per second: with no other force the velocity decays by exp(-linearDrag * t).
  float linearDrag = 0;
  /// Per second, like linearDrag, for the angular velocity.
  float angularDrag = 0.05f;
  bool useGravity = true;
};

/// A dynamic body moved by the physics world. Its shape is the compound of the non-trigger
/// colliders on its object and on descendants that have no nearer RigidBody, placed relative to
/// the body's object; that object's origin is the centre of mass. Each step the body's pose is
/// written to its object; moving the object from code teleports the body, keeping its velocities.
///
/// The body is in the world only while its object is shown. Velocities can be read and written
/// at any time, also before the first step and while hidden (they are kept).
class RigidBody : public Component {
 public:
  explicit RigidBody(const RigidBodySettings& settings = {});
  ~RigidBody() override;

  /// World units per second.
  Vec3 Velocity() const;
  void SetVelocity(const Vec3& velocity);
  /// Radians per second, world space.
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(const Vec3& radiansPerSecond);
  bool UseGravity() const { return useGravity_; }
  void SetUseGravity(bool useGravity);
  float Mass() const { return mass_; }
  /// The drags per second, as in RigidBodySettings; a change takes effect from the next step.
  float LinearDrag() const { return linearDrag_; }
  float AngularDrag() const { return angularDrag_; }
  void SetDrag(float linearPerSecond, float angularPerSecond);

  /// Adds to the angular velocity at once, independent of mass and inertia (a direct write).
  void AddAngularVelocityChange(const Vec3& radiansPerSecond);
  /// A force applied over the next physics step (the mass divides it); cleared after the step.
  void AddForce(const Vec3& force);

 protected:
  void OnShow() final;
  void OnHide() final;

 private:
  friend class PhysicsWorld;

  /// Mass and inertia from the current parts.
  void UpdateMassProperties();

  float mass_;
  float linearDrag_;
  float angularDrag_;
  bool useGravity_;
  std::unique_ptr<btCompoundShape> shape_;
  std::unique_ptr<btRigidBody> body_;

  // Kept by PhysicsWorld.
  PhysicsWorld* world_ = nullptr;  // set while shown
  bool inBullet_ = false;          // added to Bullet's world
  bool shapeDirty_ = true;         // its colliders changed: rebuild the compound before the step
  bool hasTriggers_ = false;       // its compound holds triggers
  Vec3 lastPosition_{0, 0, 0};     // the object's pose when last synchronised with Bullet
  Quat lastRotation_ = math::Identity();
};

}  // namespace platform
