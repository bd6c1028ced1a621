#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"

class btCollisionObject;
class btDiscreteDynamicsWorld;

namespace platform {

class Collider;
class RigidBody;

/// The scene's physics on Bullet: rigid bodies, static colliders and triggers. One per scene,
/// made on first use; the scene steps it after every fixed step's OnStep.
///
/// A step: bodies whose objects were moved from code are teleported (velocities kept), triggers
/// without a body that were moved from code follow; Bullet advances by exactly one step; each
/// body's pose is written to its object; then Bullet's collision detection runs where everything
/// is now, and trigger contacts are read from its contact points and dispatched. A pair of
/// colliders is reported when one is a trigger and at least one belongs to a body, never two of
/// the same body; OnTriggerBegin the first step they overlap, OnTriggerStay every further step,
/// to every component of both objects. A pair that stops overlapping, or whose object is hidden,
/// is forgotten. Steady stepping allocates nothing.
///
/// How it is laid out in Bullet: a body is one object whose compound shape holds its colliders,
/// triggers included (their contact points are taken out before the solver, so they push
/// nothing, and the child index says which collider touched); every static collider is a child of
/// one compound shared by the whole scene, so the amount of scenery barely changes the cost of a
/// step; a trigger without a body is an object of its own. The collision detection done after a
/// step is the one the next step uses, unless something was moved or shown from code in between.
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

  /// The distance from `from` along the segment to `to` at which it first meets the scenery (the
  /// static colliders: ground, buildings, gate frames; no trigger, no body), or nothing. Scenery
  /// shown since the last step counts. Allocates nothing: a display may ask every frame.
  std::optional<float> CastOnScenery(const Vec3& from, const Vec3& to);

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
  /// Puts `colliders_` in the scene's order (a walk from the roots, an object before its children)
  /// and keeps every object's place in that walk in `sceneOrder_`.
  void SortColliders();
  /// The object's place in the walk SortColliders made last.
  std::size_t SceneOrder(const SceneObject& object) const;
  /// Places the collider as its object and body now ask; true when that added an object of its
  /// own to Bullet's world (a trigger without a body).
  bool Place(Collider& collider);
  void Unplace(Collider& collider);
  void Rebuild(RigidBody& body);
  void Teleport(RigidBody& body);

  /// Moves triggers whose objects were moved from code since the last step.
  void FollowTriggers();
  /// Bullet's collision detection ran: takes the triggers' points out of it, and keeps them as
  /// this step's contacts when `report`.
  void ReadTriggerPoints(bool report);
  void Dispatch();
  static void Deliver(const Ref<Collider>& self, const Ref<Collider>& other, bool begin);

  /// The collider of a Bullet object; for a compound, the child with this index.
  static Collider* ColliderOf(const btCollisionObject& object, int childIndex);
  /// The body a Bullet object moves with, or null for a static one.
  static const RigidBody* OwnerOf(const btCollisionObject& object);

  Scene& scene_;
  std::unique_ptr<Bullet> bullet_;
  std::vector<RigidBody*> bodies_;       // shown
  std::vector<Collider*> colliders_;     // shown
  std::vector<Collider*> triggers_;      // placed as triggers of their own (no body)
  std::vector<Collider*> bodyTriggers_;  // placed as triggers in a body's compound
  bool changed_ = false;                 // something was shown or hidden since the last step
  bool staticChanged_ = false;           // the static compound gained or lost children
  std::vector<Contact> found_;           // this step's contacts, in finding order
  std::vector<Contact> previous_;        // the last step's contacts, sorted
  std::vector<Call> calls_;
  /// Every object's place in a walk of the scene, as of the last change applied.
  std::unordered_map<const SceneObject*, std::size_t> sceneOrder_;
};

}  // namespace platform
