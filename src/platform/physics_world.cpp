#include "platform/physics_world.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <functional>

#include "platform/bullet_bridge.h"
#include "platform/collider.h"
#include "platform/rigid_body.h"
#include "platform/scene_object.h"

namespace platform {

using bullet::FromBt;
using bullet::ToBt;

namespace {

// Broadphase groups. A static trigger only looks for things that move with a body; the rest keep
// Bullet's usual rule that static obstacles do not pair with each other.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kBodyGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kMovingTriggerGroup = btBroadphaseProxy::CharacterFilter;  // a trigger on a body
constexpr int kAll = btBroadphaseProxy::AllFilter;

/// Which of two triggers counts their pair (std::less: a total order on any pointers).
bool Lower(const void* a, const void* b) { return std::less<const void*>()(a, b); }

}  // namespace

struct PhysicsWorld::Bullet {
  /// Bullet's group and mask test, and never two objects that move with the same body (the
  /// drone's propeller volumes overlap its own shape all the time).
  struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
          !(b->m_collisionFilterGroup & a->m_collisionFilterMask)) {
        return false;
      }
      const RigidBody* owner = OwnerOf(*static_cast<const btCollisionObject*>(a->m_clientObject));
      return owner == nullptr || owner != OwnerOf(*static_cast<const btCollisionObject*>(b->m_clientObject));
    }
  };

  /// Bullet's dispatcher, knowing whose trigger contacts are being asked for.
  struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    const btCollisionObject* askingTrigger = nullptr;
  };

  /// The narrow phase of one pair. A trigger pushes nothing, so the step skips its pairs; they
  /// are tested after the step, from the trigger's own list, a pair of triggers from the lower
  /// one's only (the order FindContacts counts it in).
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                           const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const bool aTrigger = !a->hasContactResponse();
    const bool bTrigger = !b->hasContactResponse();
    if (aTrigger || bTrigger) {
      const btCollisionObject* asking = static_cast<Dispatcher&>(dispatcher).askingTrigger;
      if (!asking) return;
      const btCollisionObject* other = a == asking ? b : a;
      if (aTrigger && bTrigger && !Lower(asking->getUserPointer(), other->getUserPointer())) return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  }

  // Declared before the world, which refers to them until it is gone.
  Filter filter;
  btGhostPairCallback ghostPairs;
  btDefaultCollisionConfiguration configuration;
  Dispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btManifoldArray manifolds;  // reused by every contact query
};

namespace {

/// The order `previous_` is sorted in.
bool ContactBefore(const Collider* aTrigger, const Collider* aOther, const Collider* bTrigger,
                   const Collider* bOther) {
  if (aTrigger != bTrigger) return Lower(aTrigger, bTrigger);
  return Lower(aOther, bOther);
}

}  // namespace

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), bullet_(std::make_unique<Bullet>()) {
  bullet_->world.setGravity(ToBt(kGravity));
  // Static obstacles never move: they are left asleep, out of the per-step bounding-box update,
  // and settle in the broadphase's tree of fixed objects.
  bullet_->world.setForceUpdateAllAabbs(false);
  btOverlappingPairCache* pairs = bullet_->broadphase.getOverlappingPairCache();
  pairs->setInternalGhostPairCallback(&bullet_->ghostPairs);
  pairs->setOverlapFilterCallback(&bullet_->filter);
  bullet_->dispatcher.setNearCallback(&Bullet::NearCallback);
  scene_.AddStepSystem(*this);
}

PhysicsWorld::~PhysicsWorld() {
  // The scene destroys its objects first, so these are normally empty already.
  while (!bodies_.empty()) Remove(*bodies_.back());
  while (!colliders_.empty()) Remove(*colliders_.back());
  scene_.RemoveStepSystem(*this);
}

PhysicsWorld& PhysicsWorld::Of(Scene& scene) { return scene.Service<PhysicsWorld>(); }

btDiscreteDynamicsWorld& PhysicsWorld::BulletWorld() {
  ApplyChanges();
  return bullet_->world;
}

// --- Membership ----------------------------------------------------------------------------
// Showing and hiding only record the change; the step applies it, once the whole hierarchy has
// had its handlers (a collider may be shown before the body on the same object).

void PhysicsWorld::Add(RigidBody& body) {
  body.world_ = this;
  body.shapeDirty_ = true;
  bodies_.push_back(&body);
  changed_ = true;
}

void PhysicsWorld::Remove(RigidBody& body) {
  // No collider may keep pointing at a body that is gone; the remaining ones are placed again.
  for (Collider* c : colliders_) {
    if (c->placedBody_ == &body) Unplace(*c);
  }
  if (body.inBullet_) {
    bullet_->world.removeRigidBody(body.body_.get());
    body.inBullet_ = false;
  }
  body.body_->clearForces();  // a force meant for a step it will not take
  std::erase(bodies_, &body);
  body.world_ = nullptr;
  changed_ = true;
}

void PhysicsWorld::Add(Collider& collider) {
  collider.world_ = this;
  colliders_.push_back(&collider);
  changed_ = true;
}

void PhysicsWorld::Remove(Collider& collider) {
  Unplace(collider);
  std::erase(colliders_, &collider);
  // Forgotten: showing it again begins a new contact.
  std::erase_if(previous_, [&](const Contact& c) { return c.trigger == &collider || c.other == &collider; });
  collider.world_ = nullptr;
  changed_ = true;
}

void PhysicsWorld::ApplyChanges() {
  if (!changed_) return;
  for (Collider* c : colliders_) Place(*c);
  for (RigidBody* b : bodies_) {
    if (b->shapeDirty_ || !b->inBullet_) Rebuild(*b);
  }
  changed_ = false;
}

void PhysicsWorld::Place(Collider& collider) {
  RigidBody* body = collider.AttachedBody();
  if (body && body->world_ != this) body = nullptr;  // not shown yet: placed again when it is
  using Placement = Collider::Placement;
  const Placement want =
      collider.trigger_ ? Placement::Trigger : body ? Placement::BodyPart : Placement::Static;
  if (collider.placement_ == want && collider.placedBody_ == body) return;
  Unplace(collider);

  const SceneObject& object = collider.Object();
  collider.shape_ = collider.MakeShape(object.WorldScale());
  collider.shape_->setUserPointer(&collider);  // names the part of a body's compound
  collider.placement_ = want;
  collider.placedBody_ = body;
  if (want == Placement::BodyPart) {
    body->shapeDirty_ = true;
    return;
  }

  const Vec3 position = object.TransformPoint(collider.center_);
  const Quat rotation = object.Rotation();
  std::unique_ptr<btCollisionObject> made;
  int group = kStaticGroup;
  int mask = kAll ^ kStaticGroup;
  if (want == Placement::Trigger) {
    made = std::make_unique<btPairCachingGhostObject>();
    made->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    group = body ? kMovingTriggerGroup : kStaticTriggerGroup;
    mask = body ? kAll : (kBodyGroup | kMovingTriggerGroup);
    collider.lastPosition_ = position;
    collider.lastRotation_ = rotation;
    triggers_.push_back(&collider);
  } else {
    made = std::make_unique<btCollisionObject>();
    made->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    made->setActivationState(ISLAND_SLEEPING);
  }
  made->setCollisionShape(collider.shape_.get());
  made->setWorldTransform(ToBt(position, rotation));
  made->setUserPointer(&collider);
  made->setUserIndex(bullet::kColliderObject);
  bullet_->world.addCollisionObject(made.get(), group, mask);
  collider.object_ = std::move(made);
}

void PhysicsWorld::Unplace(Collider& collider) {
  using Placement = Collider::Placement;
  switch (collider.placement_) {
    case Placement::None:
      return;
    case Placement::BodyPart:
      // Out of the compound at once, so it never holds a shape that is gone; rebuilt at the step.
      collider.placedBody_->shape_->removeChildShape(collider.shape_.get());
      collider.placedBody_->shapeDirty_ = true;
      changed_ = true;
      break;
    case Placement::Trigger:
      std::erase(triggers_, &collider);
      [[fallthrough]];
    case Placement::Static:
      bullet_->world.removeCollisionObject(collider.object_.get());
      collider.object_.reset();
      break;
  }
  collider.placement_ = Placement::None;
  collider.placedBody_ = nullptr;
}

void PhysicsWorld::Rebuild(RigidBody& body) {
  btRigidBody& bt = *body.body_;
  if (body.inBullet_) bullet_->world.removeRigidBody(&bt);

  btCompoundShape& compound = *body.shape_;
  while (compound.getNumChildShapes() > 0) {
    compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
  }
  const SceneObject& object = body.Object();
  const Vec3 origin = object.Position();
  const Quat toBody = glm::inverse(object.Rotation());
  for (const Collider* c : colliders_) {
    if (c->placement_ != Collider::Placement::BodyPart || c->placedBody_ != &body) continue;
    const SceneObject& part = c->Object();
    const Vec3 offset = toBody * (part.TransformPoint(c->center_) - origin);
    compound.addChildShape(ToBt(offset, toBody * part.Rotation()), c->shape_.get());
  }
  compound.recalculateLocalAabb();
  body.UpdateMassProperties();

  bullet_->world.addRigidBody(&bt, kBodyGroup, kAll);
  body.inBullet_ = true;
  body.shapeDirty_ = false;
  Teleport(body);
}

void PhysicsWorld::Teleport(RigidBody& body) {
  const SceneObject& object = body.Object();
  body.lastPosition_ = object.Position();
  body.lastRotation_ = object.Rotation();
  const btTransform pose = ToBt(body.lastPosition_, body.lastRotation_);
  body.body_->setWorldTransform(pose);
  body.body_->setInterpolationWorldTransform(pose);
  bullet_->world.updateSingleAabb(body.body_.get());
}

// --- The step ------------------------------------------------------------------------------

void PhysicsWorld::Simulate(float dt) {
  ApplyChanges();

  // Objects moved from code since the last step take their bodies along.
  for (RigidBody* body : bodies_) {
    const SceneObject& object = body->Object();
    if (object.Position() != body->lastPosition_ || object.Rotation() != body->lastRotation_) {
      Teleport(*body);
    }
  }

  // Exactly one step: the scene owns the fixed step, so no substeps and no interpolation.
  bullet_->world.stepSimulation(dt, 0);

  for (RigidBody* body : bodies_) {
    const btTransform& pose = body->body_->getWorldTransform();
    SceneObject& object = body->Object();
    object.SetPosition(FromBt(pose.getOrigin()));
    object.SetRotation(FromBt(pose.getRotation()));
  }
  // Read back after all are written: a body under another body moved with it.
  for (RigidBody* body : bodies_) {
    body->lastPosition_ = body->Object().Position();
    body->lastRotation_ = body->Object().Rotation();
  }

  FollowTriggers();
  // Contacts are where everything is now, not where the step began. Bullet's broadphase pairs a
  // moved box at once (the triggers' pair lists with it); pairs that no longer overlap are
  // dropped during later steps, and the narrow phase ignores them meanwhile. Every moving object
  // gets its box again, not only the ones that moved, or the broadphase would shuffle the others
  // between its trees of moving and fixed objects (and allocate) every step.
  bullet_->world.updateAabbs();
  FindContacts();
  Dispatch();
}

void PhysicsWorld::FollowTriggers() {
  for (Collider* trigger : triggers_) {
    const SceneObject& object = trigger->Object();
    const Vec3 position = object.TransformPoint(trigger->center_);
    const Quat rotation = object.Rotation();
    if (position == trigger->lastPosition_ && rotation == trigger->lastRotation_) continue;
    trigger->lastPosition_ = position;
    trigger->lastRotation_ = rotation;
    trigger->object_->setWorldTransform(ToBt(position, rotation));
  }
}

void PhysicsWorld::FindContacts() {
  found_.clear();
  btManifoldArray& manifolds = bullet_->manifolds;
  Bullet::Dispatcher& dispatcher = bullet_->dispatcher;
  for (Collider* trigger : triggers_) {
    auto* ghost = static_cast<btPairCachingGhostObject*>(trigger->object_.get());
    btHashedOverlappingPairCache* cache = ghost->getOverlappingPairCache();
    btBroadphasePairArray& pairs = cache->getOverlappingPairArray();

    // The broadphase pairs only say the bounding boxes overlap: run the narrow phase on them,
    // from fresh manifolds, since a kept point may describe where the shapes used to be.
    for (int i = 0; i < pairs.size(); ++i) {
      if (!pairs[i].m_algorithm) continue;
      manifolds.resize(0);
      pairs[i].m_algorithm->getAllContactManifolds(manifolds);
      for (int m = 0; m < manifolds.size(); ++m) manifolds[m]->clearManifold();
    }
    dispatcher.askingTrigger = ghost;
    dispatcher.dispatchAllCollisionPairs(cache, bullet_->world.getDispatchInfo(), &dispatcher);
    dispatcher.askingTrigger = nullptr;

    for (int i = 0; i < pairs.size(); ++i) {
      const btBroadphasePair& pair = pairs[i];
      if (!pair.m_algorithm) continue;
      const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
      const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
      const btCollisionObject* other = a == ghost ? b : a;
      manifolds.resize(0);
      pair.m_algorithm->getAllContactManifolds(manifolds);
      const std::size_t firstOfPair = found_.size();
      for (int m = 0; m < manifolds.size(); ++m) {
        const btPersistentManifold& manifold = *manifolds[m];
        for (int k = 0; k < manifold.getNumContacts(); ++k) {
          const btManifoldPoint& point = manifold.getContactPoint(k);
          if (point.getDistance() > 0) continue;  // close, not touching
          const int child = manifold.getBody0() == other ? point.m_index0 : point.m_index1;
          Collider* found = ColliderOf(*other, child);
          if (!found) continue;
          // Two triggers see each other: count the pair once.
          if (found->trigger_ && !Lower(trigger, found)) continue;
          const RigidBody* ownBody = trigger->placedBody_;
          const RigidBody* otherBody = found->placedBody_;
          if ((!ownBody && !otherBody) || ownBody == otherBody) continue;
          const Contact contact{trigger, found};
          if (std::find(found_.begin() + firstOfPair, found_.end(), contact) != found_.end()) continue;
          found_.push_back(contact);
        }
      }
    }
  }
}

void PhysicsWorld::Dispatch() {
  auto before = [](const Contact& a, const Contact& b) {
    return ContactBefore(a.trigger, a.other, b.trigger, b.other);
  };
  calls_.clear();
  for (const Contact& contact : found_) {
    const bool begin = !std::binary_search(previous_.begin(), previous_.end(), contact, before);
    calls_.push_back({Ref<Collider>(contact.trigger), Ref<Collider>(contact.other), begin});
  }
  // Remembered before the calls: a handler that hides a collider makes it forget its pairs.
  previous_.assign(found_.begin(), found_.end());
  std::sort(previous_.begin(), previous_.end(), before);

  for (const Call& call : calls_) {
    Deliver(call.trigger, call.other, call.begin);
    Deliver(call.other, call.trigger, call.begin);
  }
  calls_.clear();
}

void PhysicsWorld::Deliver(const Ref<Collider>& self, const Ref<Collider>& other, bool begin) {
  for (std::size_t i = 0;; ++i) {
    // Checked before every call: a handler may hide either object or add components.
    Collider* receiver = self.Get();
    Collider* with = other.Get();
    if (!receiver || !with || !receiver->Shown() || !with->Shown()) return;
    SceneObject& object = receiver->Object();
    if (i >= object.ComponentCount()) return;
    Component& component = object.ComponentAt(i);
    if (begin) {
      component.OnTriggerBegin(*with);
    } else {
      component.OnTriggerStay(*with);
    }
  }
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject& object, int childIndex) {
  switch (object.getUserIndex()) {
    case bullet::kColliderObject:
      return static_cast<Collider*>(object.getUserPointer());
    case bullet::kBodyObject: {
      const auto* compound = static_cast<const btCompoundShape*>(object.getCollisionShape());
      if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
      return static_cast<Collider*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    default:
      return nullptr;
  }
}

const RigidBody* PhysicsWorld::OwnerOf(const btCollisionObject& object) {
  switch (object.getUserIndex()) {
    case bullet::kBodyObject:
      return static_cast<const RigidBody*>(object.getUserPointer());
    case bullet::kColliderObject:
      return static_cast<const Collider*>(object.getUserPointer())->placedBody_;
    default:
      return nullptr;
  }
}

}  // namespace platform
