/*
 * Ties a collider to its scene's PhysicsWorld: showing it adds it, hiding or destroying it removes
 * it. The world sets world_ on adding and clears it on removal, so destroying an already hidden
 * collider removes nothing twice.
 */
#include "platform/physics/collider.h"

#include <btBulletCollisionCommon.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"

namespace platform {

Collider::Collider(const Vec3& center, bool trigger) : center_(center), trigger_(trigger) {}

Collider::~Collider() {
  // Must run before the members go, since Bullet may still point at shape_.
  if (world_) world_->Remove(*this);
}

bool Collider::Ignore(const Collider& a, const Collider& b) {
  const auto ignores = [](const Collider& self, const Collider& other) {
    return self.trigger_ && !self.ignoredTag_.empty() && other.Object().HasTag(self.ignoredTag_);
  };
  return ignores(a, b) || ignores(b, a);
}

RigidBody* Collider::AttachedBody() const { return Object().GetInParents<RigidBody>(); }

void Collider::OnShow() { PhysicsWorld::Of(GetScene()).Add(*this); }

void Collider::OnHide() {
  if (world_) world_->Remove(*this);
}

}  // namespace platform
