#pragma once

#include <memory>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/scene.h"

class btCollisionObject;
class btDiscreteDynamicsWorld;

namespace platform {

class Collider;
class RigidBody;

/// The scene's physics on Bullet: rigid bodies, static colliders and triggers. One per scene,
/// made on first use; the scene steps it after every fixed step's OnStep.
///
/// A step: bodies whose objects were moved from code are teleported (velocities kept); Bullet
/// advances by exactly one step; each body's pose is written to its object; triggers follow
/// their objects; then trigger contacts are found and dispatched. A pair of colliders is
/// reported when one is a trigger and at least one belongs to a body, never two of the same
/// body; OnTriggerBegin the first step they overlap, OnTriggerStay every further step, to every
/// component of both objects. A pair that stops overlapping, or whose object is hidden, is
/// forgotten. Steady stepping allocates nothing.
class PhysicsWorld : public SceneService, public StepSystem {
 public:
  static constexpr Vec3 kGravity{0, -9.81f, 0};

  /// Use Of(scene); the scene makes the world with this.
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The scene's world, made on first use.
  static PhysicsWorld& Of(Scene& scene);

  void Simulate(float dt) override;

  /// Bullet's world with the pending changes of shown and hidden colliders and bodies applied
  /// (benchmarks step it raw; tests count its objects).
  btDiscreteDynamicsWorld& BulletWorld();

 private:
  friend class Collider;
  friend class RigidBody;
  struct Bullet;

  /// A pair of colliders in contact; `trigger` is a trigger (the lower one when both are).
  struct Contact {
    Collider* trigger;
    Collider* other;
    friend bool operator==(const Contact&, const Contact&) = default;
  };
  /// A call to make once the contacts are known. Handles, not pointers: a handler may destroy.
  struct Call {
    Ref<Collider> trigger;
    Ref<Collider> other;
    bool begin;
  };

  // Called by the components as their objects are shown and hidden.
  void Add(RigidBody& body);
  void Remove(RigidBody& body);
  void Add(Collider& collider);
  void Remove(Collider& collider);

  /// Brings Bullet in line with the colliders and bodies shown since the last step.
  void ApplyChanges();
  void Place(Collider& collider);
  void Unplace(Collider& collider);
  void Rebuild(RigidBody& body);
  void Teleport(RigidBody& body);

  void FollowTriggers();
  void FindContacts();
  void Dispatch();
  static void Deliver(const Ref<Collider>& self, const Ref<Collider>& other, bool begin);

  /// The collider of a Bullet object; for a body, the part with this compound child index.
  static Collider* ColliderOf(const btCollisionObject& object, int childIndex);
  /// The body a Bullet object moves with (itself, a trigger's body), or null for a static one.
  static const RigidBody* OwnerOf(const btCollisionObject& object);

  Scene& scene_;
  std::unique_ptr<Bullet> bullet_;
  std::vector<RigidBody*> bodies_;     // shown
  std::vector<Collider*> colliders_;   // shown
  std::vector<Collider*> triggers_;    // placed as triggers
  bool changed_ = false;               // something was shown or hidden since the last step
  std::vector<Contact> found_;         // this step's contacts, in finding order
  std::vector<Contact> previous_;      // the last step's contacts, sorted
  std::vector<Call> calls_;
};

}  // namespace platform
