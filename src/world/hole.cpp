#include "world/hole.h"

#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "world/gate.h"
#include "world/gate_opening.h"

void Hole::OnTriggerBegin(platform::Collider& other) { Follow(other); }

void Hole::OnTriggerStay(platform::Collider& other) { Follow(other); }

bool Hole::Touched() const { return seen_ && lastStep_ == GetScene().StepCount(); }

void Hole::Follow(platform::Collider& other) {
  const platform::SceneObject& drone = other.Object();
  if (!drone.HasTag("Player") || !gate) return;
  if (!opening) {
    const auto* box = Object().Get<platform::BoxCollider>();
    if (!box) return;
    opening = std::make_shared<RectangleOpening>(box->Size().x, box->Size().y);
  }
  // Into the hole's frame (gates are never scaled).
  const platform::Vec3 origin = Object().Position();
  const platform::Quat toHole = glm::inverse(Object().Rotation());
  const platform::Vec3 centre = drone.Position();
  const platform::Vec3 now = toHole * (centre - origin);
  const std::uint64_t step = GetScene().StepCount();
  platform::Vec3 before = now;
  if (seen_ && lastStep_ + 1 == step) {
    before = lastCentre_;
  } else if (const auto* body = drone.Get<platform::RigidBody>()) {
    // The first step in touch: where its velocity brought it from. A drone that dives through the
    // opening's edge may touch the trigger first with its centre already through.
    before = toHole * (centre - body->Velocity() * platform::Time::kFixedStep - origin);
  }
  seen_ = true;
  lastStep_ = step;
  lastCentre_ = now;
  if (opening->Passed(before, now)) gate->HoleIsPassed();
}
