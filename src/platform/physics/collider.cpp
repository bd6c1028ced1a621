#include "platform/collider.h"

#include <btBulletCollisionCommon.h>

#include "platform/physics_world.h"
#include "platform/rigid_body.h"
#include "platform/scene_object.h"

namespace platform {

Collider::Collider(const Vec3& center, bool trigger) : center_(center), trigger_(trigger) {}

Collider::~Collider() {
  if (world_) world_->Remove(*this);
}

RigidBody* Collider::AttachedBody() const { return Object().GetInParents<RigidBody>(); }

void Collider::OnShow() { PhysicsWorld::Of(GetScene()).Add(*this); }

void Collider::OnHide() {
  if (world_) world_->Remove(*this);
}

}  // namespace platform
