#include "platform/physics/rigid_body.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_bridge.h"
#include "platform/core/log.h"
#include "platform/physics/physics_world.h"

namespace platform {

using bullet::FromBt;
using bullet::ToBt;

namespace {
// Drags are given per second; Bullet scales the velocity by (1 - d) ^ dt each step.
float Damping(float perSecond) { return 1.0f - std::exp(-std::max(perSecond, 0.0f)); }
}  // namespace

RigidBody::RigidBody(const RigidBodySettings& settings)
    : mass_(settings.mass),
      linearDrag_(settings.linearDrag),
      angularDrag_(settings.angularDrag),
      useGravity_(settings.useGravity) {
  if (!(mass_ > 0)) {
    Log::Warning("rigid body mass {} is not positive: using 1", settings.mass);
    mass_ = 1;
  }
  // A body has few parts: a plain list of children is cheaper than Bullet's tree of them (the
  // static compound is the one walked through its tree when the two meet).
  shape_ = std::make_unique<btCompoundShape>(false);
  btRigidBody::btRigidBodyConstructionInfo info(mass_, nullptr, shape_.get());
  info.m_linearDamping = Damping(settings.linearDrag);
  info.m_angularDamping = Damping(settings.angularDrag);
  body_ = std::make_unique<btRigidBody>(info);
  body_->setUserPointer(this);
  body_->setUserIndex(bullet::kBodyObject);
  // The body's own gravity, kept when Bullet adds it to the world. This also turns off Bullet's
  // gyroscopic term, which would bend the angular velocity the flight controller writes.
  body_->setFlags(BT_DISABLE_WORLD_GRAVITY);
  SetUseGravity(useGravity_);
  // The drone hovers still for long stretches; a sleeping body would ignore its thrust.
  body_->forceActivationState(DISABLE_DEACTIVATION);
  UpdateMassProperties();
}

RigidBody::~RigidBody() {
  if (world_) world_->Remove(*this);
}

void RigidBody::UpdateMassProperties() {
  // With no part the body turns like a ball one unit across.
  btVector3 inertia(0.1f * mass_, 0.1f * mass_, 0.1f * mass_);
  if (shape_->getNumChildShapes() > 0) shape_->calculateLocalInertia(mass_, inertia);
  body_->setMassProps(mass_, inertia);
  body_->updateInertiaTensor();
}

Vec3 RigidBody::Velocity() const { return FromBt(body_->getLinearVelocity()); }

void RigidBody::SetVelocity(const Vec3& velocity) { body_->setLinearVelocity(ToBt(velocity)); }

Vec3 RigidBody::AngularVelocity() const { return FromBt(body_->getAngularVelocity()); }

void RigidBody::SetAngularVelocity(const Vec3& radiansPerSecond) {
  body_->setAngularVelocity(ToBt(radiansPerSecond));
}

void RigidBody::SetDrag(float linearPerSecond, float angularPerSecond) {
  linearDrag_ = linearPerSecond;
  angularDrag_ = angularPerSecond;
  body_->setDamping(Damping(linearPerSecond), Damping(angularPerSecond));
}

void RigidBody::SetUseGravity(bool useGravity) {
  useGravity_ = useGravity;
  body_->setGravity(useGravity ? ToBt(PhysicsWorld::kGravity) : btVector3(0, 0, 0));
}

void RigidBody::AddAngularVelocityChange(const Vec3& radiansPerSecond) {
  body_->setAngularVelocity(body_->getAngularVelocity() + ToBt(radiansPerSecond));
}

void RigidBody::AddForce(const Vec3& force) {
  // Bullet sums it into the next step and clears it after; PhysicsWorld clears it on removal.
  body_->applyCentralForce(ToBt(force));
}

void RigidBody::OnShow() { PhysicsWorld::Of(GetScene()).Add(*this); }

void RigidBody::OnHide() {
  if (world_) world_->Remove(*this);
}

}  // namespace platform
