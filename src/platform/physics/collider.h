#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/scene/component.h"
#include "platform/core/math.h"

class btCollisionObject;
class btCollisionShape;

namespace platform {

class PhysicsWorld;
class RigidBody;

/// A collision volume on a scene object. The kinds (BoxCollider, SphereCollider, CapsuleCollider,
/// CylinderCollider) differ only in their shape.
///
/// What it becomes in the physics world depends on the hierarchy when its object is shown:
/// - part of the nearest RigidBody on its object or an ancestor (the body's shape is the compound
///   of those parts);
/// - with no body, a static obstacle placed where its object is when shown (scenery does not move:
///   hide and show it to move it);
/// - a trigger (IsTrigger) has no contact response: it follows its object's world pose (with
///   its body, or when its object is moved from code) and reports overlaps through
///   OnTriggerBegin / OnTriggerStay.
/// The shape is scaled by the object's world scale when it enters the world.
class Collider : public Component {
 public:
  ~Collider() override;

  bool IsTrigger() const { return trigger_; }
  /// Offset of the shape in the object's local space.
  Vec3 Center() const { return center_; }
  /// The nearest RigidBody on this object or its ancestors, or null: a static collider.
  RigidBody* AttachedBody() const;

  /// A trigger that never meets colliders on objects with this tag: neither hears the other, and
  /// the pair is not even tested (a propeller's volume passes through a gate's parts and trigger
  /// many times a lap, free). Empty, the default: it meets everything. A solid collider meets
  /// everything whatever it is given: what pushes is never left out.
  void SetIgnoredTag(std::string tag) { ignoredTag_ = std::move(tag); }
  const std::string& IgnoredTag() const { return ignoredTag_; }
  /// `a` and `b` never meet (either ignores the other's tag).
  static bool Ignore(const Collider& a, const Collider& b);

 protected:
  Collider(const Vec3& center, bool trigger);

  /// A new Bullet shape centred on the origin, at this world scale.
  virtual std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const = 0;

  void OnShow() final;
  void OnHide() final;

 private:
  friend class PhysicsWorld;

  // What the world made of this collider, kept by PhysicsWorld.
  enum class Placement { None, BodyPart, BodyTrigger, Static, Trigger };

  Vec3 center_;
  bool trigger_;
  std::string ignoredTag_;

  PhysicsWorld* world_ = nullptr;  // set while shown
  Placement placement_ = Placement::None;
  RigidBody* placedBody_ = nullptr;  // the body it is part of, or a trigger's own body
  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btCollisionObject> object_;  // a trigger without a body
  int childIndex_ = -1;                        // in the static compound, or the body's
  std::uint64_t placedStamp_ = 0;              // the pose stamp (a trigger) or the local-pose
                                               // stamps (a part of a body) it was placed with
};

}  // namespace platform
