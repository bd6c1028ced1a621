#include "platform/physics/physics_world.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "platform/physics/bullet_bridge.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/tree_compound_algorithm.h"
#include "platform/scene/scene_object.h"

namespace platform {

using bullet::FromBt;
using bullet::ToBt;

namespace {

// Broadphase groups. A trigger without a body only looks for bodies; the static compound pairs
// with bodies only too, as in Bullet's usual rule that static obstacles do not pair.
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kBodyGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kTriggerGroup = btBroadphaseProxy::SensorTrigger;
constexpr int kAll = btBroadphaseProxy::AllFilter;

/// Which of two triggers counts their pair (std::less: a total order on any pointers).
bool Lower(const void* a, const void* b) { return std::less<const void*>()(a, b); }

/// The order `previous_` is sorted in.
bool ContactBefore(const Collider* aTrigger, const Collider* aOther, const Collider* bTrigger,
                   const Collider* bOther) {
  if (aTrigger != bTrigger) return Lower(aTrigger, bTrigger);
  return Lower(aOther, bOther);
}

/// The local-pose stamps of the objects from a body's part up to the body's object, which place
/// the part in the body: their sum changes when any of them does.
std::uint64_t PartStamp(const SceneObject& part, const SceneObject& bodyObject) {
  std::uint64_t sum = 0;
  for (const SceneObject* o = &part; o && o != &bodyObject; o = o->Parent()) sum += o->LocalStamp();
  return sum;
}

// Bullet times every stage of its step for a profile no one here reads: two clock readings a
// stage. Its hooks for that do nothing instead.
void NoProfileZone(const char*) {}
void NoProfileZoneEnd() {}

/// Whether Bullet tests a part of a compound against another shape. Every collider's shape names
/// its collider; a compound's names none, and its parts are asked one by one further down.
bool PartsMayMeet(const btCollisionShape* a, const btCollisionShape* b) {
  const auto* ca = static_cast<const Collider*>(a->getUserPointer());
  const auto* cb = static_cast<const Collider*>(b->getUserPointer());
  return !ca || !cb || !Collider::Ignore(*ca, *cb);
}

/// Every static collider of the scene as one shape: Bullet then keeps one object for all the
/// scenery instead of visiting thousands every step. Children are found through its tree.
class StaticCompound : public btCompoundShape {
 public:
  StaticCompound() : btCompoundShape(true) {}

  /// Takes a child out by swapping the last one into its place, without Bullet's pass over all
  /// the children for the bounds (RecalculateBounds does it once for a batch of changes). Returns
  /// the index the former last child now has, or -1 when the removed one was the last.
  int RemoveChild(int index) {
    m_updateRevision++;
    const int last = m_children.size() - 1;
    if (m_dynamicAabbTree) m_dynamicAabbTree->remove(m_children[index].m_node);
    m_children.swap(index, last);
    if (m_dynamicAabbTree && index != last) m_children[index].m_node->dataAsInt = index;
    m_children.pop_back();
    return index != last ? index : -1;
  }

  void RecalculateBounds() { recalculateLocalAabb(); }
};

}  // namespace

struct PhysicsWorld::Bullet {
  /// Bullet's group and mask test, and never two objects that move with the same body.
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

  /// Bullet's world, with the triggers' points taken out of every collision detection before the
  /// solver sees them. The detection done at the end of one step serves the next one when
  /// nothing was moved from code in between (`detectionCurrent`).
  struct World : btDiscreteDynamicsWorld {
    World(PhysicsWorld& physics, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
          btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), owner(physics) {}

    void performDiscreteCollisionDetection() override {
      if (detectionCurrent) {
        detectionCurrent = false;
        return;
      }
      btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
      owner.ReadTriggerPoints(reportContacts);
    }

    /// Bullet's predictive contacts serve bodies with a motion threshold for continuous collision
    /// only; with none (this game sets none) its pass is a prediction of every body's motion that
    /// nothing reads.
    void createPredictiveContacts(btScalar timeStep) override {
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() > 0) {
          btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
          return;
        }
      }
      releasePredictiveContacts();
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
    }

    PhysicsWorld& owner;
    bool detectionCurrent = false;
    bool reportContacts = false;
  };

  /// A compound against a compound (a body against the static compound): the one with a tree
  /// of its children (else the one with more) is walked, and the other's few children are tried
  /// against each child it meets. Bullet's own choice visits every child of the static compound
  /// several times a step, once for each part of the body.
  struct CompoundPair : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      const auto* shapeA = static_cast<const btCompoundShape*>(a->getCollisionShape());
      const auto* shapeB = static_cast<const btCompoundShape*>(b->getCollisionShape());
      const bool treeA = shapeA->getDynamicAabbTree() != nullptr;
      const bool treeB = shapeB->getDynamicAabbTree() != nullptr;
      const bool walkFirst =
          treeA != treeB ? treeA : shapeA->getNumChildShapes() >= shapeB->getNumChildShapes();
      // The walked one's tree finds its children; without a tree, Bullet's own walk of them all.
      if (walkFirst) {
        return treeA ? treeWalkA.CreateCollisionAlgorithm(info, a, b) : walkA.CreateCollisionAlgorithm(info, a, b);
      }
      return treeB ? treeWalkB.CreateCollisionAlgorithm(info, a, b) : walkB.CreateCollisionAlgorithm(info, a, b);
    }
    bullet::TreeCompoundAlgorithm::CreateFunc<false> treeWalkA;
    bullet::TreeCompoundAlgorithm::CreateFunc<true> treeWalkB;
    btCompoundCollisionAlgorithm::CreateFunc walkA;
    btCompoundCollisionAlgorithm::SwappedCreateFunc walkB;
  };

  /// Bullet's dispatcher with the compound pairs above.
  struct Dispatcher : btCollisionDispatcher {
    explicit Dispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
      registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, &compounds);
    }
    CompoundPair compounds;
  };

  // Declared before the world, which refers to them until it is gone.
  Filter filter;
  btDefaultCollisionConfiguration configuration;
  Dispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  StaticCompound staticShape;
  btCollisionObject staticObject;
  bool staticInWorld = false;
  World world;

  explicit Bullet(PhysicsWorld& owner) : world(owner, &dispatcher, &broadphase, &solver, &configuration) {}
};

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), bullet_(std::make_unique<Bullet>(*this)) {
  bullet_->world.setGravity(ToBt(kGravity));
  // Bullet's one hook for the parts of compounds, the same for every world.
  gCompoundChildShapePairCallback = &PartsMayMeet;
  btSetCustomEnterProfileZoneFunc(&NoProfileZone);
  btSetCustomLeaveProfileZoneFunc(&NoProfileZoneEnd);
  // Static obstacles never move: they are left asleep, out of the per-step bounding-box update,
  // and settle in the broadphase's tree of fixed objects.
  bullet_->world.setForceUpdateAllAabbs(false);
  bullet_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&bullet_->filter);
  btCollisionObject& statics = bullet_->staticObject;
  statics.setCollisionShape(&bullet_->staticShape);
  statics.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  statics.setActivationState(ISLAND_SLEEPING);
  statics.setUserIndex(bullet::kStaticObject);
  scene_.AddStepSystem(*this);
}

PhysicsWorld::~PhysicsWorld() {
  // The scene destroys its objects first, so these are normally empty already.
  while (!bodies_.empty()) Remove(*bodies_.back());
  while (!colliders_.empty()) Remove(*colliders_.back());
  if (bullet_->staticInWorld) bullet_->world.removeCollisionObject(&bullet_->staticObject);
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

void PhysicsWorld::SortColliders() {
  // Each object's place in a walk of the whole scene, roots first, an object before its children.
  sceneOrder_.clear();
  std::vector<const SceneObject*> stack;
  for (std::size_t i = scene_.RootCount(); i-- > 0;) stack.push_back(&scene_.Root(i));
  while (!stack.empty()) {
    const SceneObject* object = stack.back();
    stack.pop_back();
    sceneOrder_.emplace(object, sceneOrder_.size());
    for (std::size_t i = object->ChildCount(); i-- > 0;) stack.push_back(&object->Child(i));
  }
  auto componentIndex = [](const Collider& c) {
    const SceneObject& object = c.Object();
    for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
      if (&object.ComponentAt(i) == &c) return i;
    }
    return object.ComponentCount();
  };
  std::sort(colliders_.begin(), colliders_.end(), [&](const Collider* a, const Collider* b) {
    const std::size_t oa = SceneOrder(a->Object()), ob = SceneOrder(b->Object());
    return oa != ob ? oa < ob : componentIndex(*a) < componentIndex(*b);
  });
}

std::size_t PhysicsWorld::SceneOrder(const SceneObject& object) const {
  const auto it = sceneOrder_.find(&object);
  return it != sceneOrder_.end() ? it->second : sceneOrder_.size();
}

void PhysicsWorld::ApplyChanges() {
  if (!changed_) return;
  // Bullet's contacts come out in the order of its objects' parts, and a pair of objects is taken
  // in the order they entered its world; the solver's results follow those orders. So the parts
  // are kept in the scene's order, not in the order they were shown, and bodies enter the world
  // after everything they can touch: a race flies the same whichever places were shown before.
  SortColliders();
  bool objectsAdded = false;
  for (Collider* c : colliders_) objectsAdded |= Place(*c);
  if (staticChanged_) {
    Bullet& bt = *bullet_;
    // Made again in the scene's order: a compound's children and its tree follow the order they
    // came in. Costs a pass over the scenery, only when some of it was shown or hidden.
    while (bt.staticShape.getNumChildShapes() > 0) bt.staticShape.RemoveChild(bt.staticShape.getNumChildShapes() - 1);
    for (Collider* c : colliders_) {
      if (c->placement_ != Collider::Placement::Static) continue;
      const SceneObject& object = c->Object();
      c->childIndex_ = bt.staticShape.getNumChildShapes();
      bt.staticShape.addChildShape(ToBt(object.TransformPoint(c->center_), object.Rotation()), c->shape_.get());
    }
    const bool any = bt.staticShape.getNumChildShapes() > 0;
    if (bt.staticInWorld && !any) bt.world.removeCollisionObject(&bt.staticObject);
    if (any) {
      bt.staticShape.RecalculateBounds();
      if (!bt.staticInWorld) {
        bt.world.addCollisionObject(&bt.staticObject, kStaticGroup, kBodyGroup);
        objectsAdded = true;
      }
      bt.world.updateSingleAabb(&bt.staticObject);
    }
    bt.staticInWorld = any;
    staticChanged_ = false;
  }
  std::stable_sort(bodies_.begin(), bodies_.end(), [&](const RigidBody* a, const RigidBody* b) {
    return SceneOrder(a->Object()) < SceneOrder(b->Object());
  });
  for (RigidBody* b : bodies_) {
    if (b->shapeDirty_ || !b->inBullet_ || objectsAdded) Rebuild(*b);
  }
  changed_ = false;
  bullet_->world.detectionCurrent = false;
}

bool PhysicsWorld::Place(Collider& collider) {
  RigidBody* body = collider.AttachedBody();
  if (body && body->world_ != this) body = nullptr;  // not shown yet: placed again when it is
  using Placement = Collider::Placement;
  const Placement want = body ? (collider.trigger_ ? Placement::BodyTrigger : Placement::BodyPart)
                              : (collider.trigger_ ? Placement::Trigger : Placement::Static);
  if (collider.placement_ == want && collider.placedBody_ == body) return false;
  Unplace(collider);

  const SceneObject& object = collider.Object();
  collider.shape_ = collider.MakeShape(object.WorldScale());
  collider.shape_->setUserPointer(&collider);  // names the child of a compound
  collider.placement_ = want;
  collider.placedBody_ = body;
  if (body) {
    if (want == Placement::BodyTrigger) bodyTriggers_.push_back(&collider);
    body->shapeDirty_ = true;
    return false;
  }

  if (want == Placement::Static) {
    // Added to the static compound with the rest of the scenery, in the scene's order.
    collider.childIndex_ = -1;
    staticChanged_ = true;
    return false;
  }
  const btTransform pose = ToBt(object.TransformPoint(collider.center_), object.Rotation());
  auto made = std::make_unique<btCollisionObject>();
  // Static and asleep like the scenery: out of Bullet's per-step bounding-box update (it follows
  // its object only when that is moved). Bodies never sleep, so it still pairs with them.
  made->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_STATIC_OBJECT);
  made->setActivationState(ISLAND_SLEEPING);
  made->setCollisionShape(collider.shape_.get());
  made->setWorldTransform(pose);
  made->setUserPointer(&collider);
  made->setUserIndex(bullet::kColliderObject);
  bullet_->world.addCollisionObject(made.get(), kTriggerGroup, kBodyGroup);
  collider.object_ = std::move(made);
  collider.placedStamp_ = object.PoseStamp();
  triggers_.push_back(&collider);
  return true;
}

void PhysicsWorld::Unplace(Collider& collider) {
  using Placement = Collider::Placement;
  switch (collider.placement_) {
    case Placement::None:
      return;
    case Placement::BodyTrigger:
      std::erase(bodyTriggers_, &collider);
      [[fallthrough]];
    case Placement::BodyPart:
      // Out of the compound at once, so it never holds a shape that is gone; rebuilt at the step.
      collider.placedBody_->shape_->removeChildShape(collider.shape_.get());
      collider.placedBody_->shapeDirty_ = true;
      changed_ = true;
      break;
    case Placement::Static: {
      // Out of the compound at once, so it never holds a shape that is gone.
      if (collider.childIndex_ >= 0) {
        const int moved = bullet_->staticShape.RemoveChild(collider.childIndex_);
        if (moved >= 0) {
          static_cast<Collider*>(bullet_->staticShape.getChildShape(moved)->getUserPointer())->childIndex_ = moved;
        }
      }
      staticChanged_ = true;
      changed_ = true;
      break;
    }
    case Placement::Trigger:
      std::erase(triggers_, &collider);
      bullet_->world.removeCollisionObject(collider.object_.get());
      collider.object_.reset();
      break;
  }
  collider.placement_ = Placement::None;
  collider.placedBody_ = nullptr;
  collider.childIndex_ = -1;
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
  auto addParts = [&](Collider::Placement placement) {
    const int before = compound.getNumChildShapes();
    for (Collider* c : colliders_) {
      if (c->placement_ != placement || c->placedBody_ != &body) continue;
      const SceneObject& part = c->Object();
      const Vec3 offset = toBody * (part.TransformPoint(c->center_) - origin);
      c->childIndex_ = compound.getNumChildShapes();
      c->placedStamp_ = PartStamp(part, object);
      compound.addChildShape(ToBt(offset, toBody * part.Rotation()), c->shape_.get());
    }
    return compound.getNumChildShapes() > before;
  };
  // The mass is spread over the solid parts only; the triggers come after them.
  addParts(Collider::Placement::BodyPart);
  compound.recalculateLocalAabb();
  body.UpdateMassProperties();
  body.hasTriggers_ = addParts(Collider::Placement::BodyTrigger);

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
  bullet_->world.detectionCurrent = false;
}

// --- The step ------------------------------------------------------------------------------

namespace {

/// Where a ray from `from` to `to` first meets a box of these half extents round the origin, as a
/// fraction of the way (from outside only: a ray starting inside meets nothing, as Bullet's own
/// ray test has it).
std::optional<btScalar> RayIntoBox(const btVector3& from, const btVector3& to, const btVector3& half) {
  const btVector3 d = to - from;
  btScalar enter = 0, exit = 1;
  bool outside = false;
  for (int axis = 0; axis < 3; ++axis) {
    outside |= from[axis] < -half[axis] || from[axis] > half[axis];
    if (d[axis] == 0) {
      if (from[axis] < -half[axis] || from[axis] > half[axis]) return std::nullopt;
      continue;
    }
    btScalar a = (-half[axis] - from[axis]) / d[axis], b = (half[axis] - from[axis]) / d[axis];
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    exit = std::min(exit, b);
    if (enter > exit) return std::nullopt;
  }
  if (!outside) return std::nullopt;
  return enter;
}

/// The same of a sphere round the origin.
std::optional<btScalar> RayIntoSphere(const btVector3& from, const btVector3& to, btScalar radius) {
  const btVector3 d = to - from;
  const btScalar a = d.dot(d), b = from.dot(d), c = from.dot(from) - radius * radius;
  if (c <= 0 || a <= 0) return std::nullopt;
  const btScalar disc = b * b - a * c;
  if (disc < 0) return std::nullopt;
  const btScalar t = (-b - std::sqrt(disc)) / a;
  if (t < 0 || t > 1) return std::nullopt;
  return t;
}

/// The nearest of the static compound's children along a ray, found through the compound's tree
/// of children: boxes and spheres are met exactly, in a few operations, other shapes through
/// Bullet's own test of one shape.
struct SceneryRay : btDbvt::ICollide {
  SceneryRay(const btCompoundShape& compound, const btCollisionObject& object, const btVector3& a, const btVector3& b)
      : shape(compound), owner(object), from(a), to(b) {}

  void Process(const btDbvtNode* leaf) override {
    const int index = leaf->dataAsInt;
    const btCollisionShape& child = *shape.getChildShape(index);
    const btTransform place = owner.getWorldTransform() * shape.getChildTransform(index);
    const btTransform toLocal = place.inverse();
    std::optional<btScalar> hit;
    switch (child.getShapeType()) {
      case BOX_SHAPE_PROXYTYPE:
        hit = RayIntoBox(toLocal * from, toLocal * to, static_cast<const btBoxShape&>(child).getHalfExtentsWithMargin());
        break;
      case SPHERE_SHAPE_PROXYTYPE:
        hit = RayIntoSphere(toLocal * from, toLocal * to, static_cast<const btSphereShape&>(child).getRadius());
        break;
      default: {
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        const btCollisionObjectWrapper wrapper(nullptr, &child, &owner, place, -1, index);
        btTransform start, end;
        start.setIdentity();
        end.setIdentity();
        start.setOrigin(from);
        end.setOrigin(to);
        btCollisionWorld::rayTestSingleInternal(start, end, &wrapper, result);
        if (result.hasHit()) hit = result.m_closestHitFraction;
        break;
      }
    }
    if (hit && *hit < nearest) nearest = *hit;
  }

  const btCompoundShape& shape;
  const btCollisionObject& owner;
  btVector3 from, to;
  btScalar nearest = 2;
};

}  // namespace

std::optional<float> PhysicsWorld::CastOnScenery(const Vec3& from, const Vec3& to) {
  // Scenery shown since the last step (a place just chosen) counts already.
  ApplyChanges();
  Bullet& bt = *bullet_;
  if (!bt.staticInWorld || from == to) return std::nullopt;
  // Only the static compound: the ray passes through triggers and bodies. Its tree holds its
  // children in its own frame.
  const btDbvt* tree = bt.staticShape.getDynamicAabbTree();
  if (!tree || !tree->m_root) return std::nullopt;
  SceneryRay ray(bt.staticShape, bt.staticObject, ToBt(from), ToBt(to));
  const btTransform toCompound = bt.staticObject.getWorldTransform().inverse();
  btDbvt::rayTest(tree->m_root, toCompound * ray.from, toCompound * ray.to, ray);
  if (ray.nearest > 1) return std::nullopt;
  return static_cast<float>(ray.nearest) * glm::length(to - from);
}

void PhysicsWorld::Simulate(float dt) {
  ApplyChanges();

  // Objects moved from code since the last step take their bodies along. A body put somewhere
  // else keeps nothing of its contacts where it was: taken out of Bullet's world and put back, its
  // pairs and contact points (with the impulses the solver starts from) are found afresh where it
  // is now, so a drone put at a start marker flies the same whatever it touched before.
  for (RigidBody* body : bodies_) {
    const SceneObject& object = body->Object();
    if (object.Position() != body->lastPosition_ || object.Rotation() != body->lastRotation_) {
      btRigidBody& bt = *body->body_;
      bullet_->world.removeRigidBody(&bt);
      bullet_->world.addRigidBody(&bt, kBodyGroup, kAll);
      Teleport(*body);
    }
  }
  FollowTriggers();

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

  // Contacts are where everything is now, not where the step began: the collision detection of
  // the next step, done now (its pairs, bounding boxes and contact points), gives them.
  found_.clear();
  Bullet::World& world = bullet_->world;
  world.reportContacts = true;
  world.detectionCurrent = false;
  world.performDiscreteCollisionDetection();
  world.reportContacts = false;
  world.detectionCurrent = true;
  Dispatch();
}

void PhysicsWorld::FollowTriggers() {
  for (Collider* trigger : triggers_) {
    const SceneObject& object = trigger->Object();
    if (object.PoseStamp() == trigger->placedStamp_) continue;
    trigger->placedStamp_ = object.PoseStamp();
    trigger->object_->setWorldTransform(ToBt(object.TransformPoint(trigger->center_), object.Rotation()));
    bullet_->world.updateSingleAabb(trigger->object_.get());
    bullet_->world.detectionCurrent = false;
  }
  // A trigger on a body moves with it; only a change of its place on the body needs a new child
  // pose (rare: the parts of a body are normally fixed on it).
  for (Collider* trigger : bodyTriggers_) {
    const RigidBody& body = *trigger->placedBody_;
    const SceneObject& part = trigger->Object();
    const SceneObject& object = body.Object();
    const std::uint64_t stamp = PartStamp(part, object);
    if (stamp == trigger->placedStamp_) continue;
    trigger->placedStamp_ = stamp;
    const Quat toBody = glm::inverse(object.Rotation());
    const Vec3 offset = toBody * (part.TransformPoint(trigger->center_) - object.Position());
    body.shape_->updateChildTransform(trigger->childIndex_, ToBt(offset, toBody * part.Rotation()));
    bullet_->world.updateSingleAabb(body.body_.get());
    bullet_->world.detectionCurrent = false;
  }
}

void PhysicsWorld::ReadTriggerPoints(bool report) {
  btDispatcher& dispatcher = bullet_->dispatcher;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
    const btCollisionObject& a = *manifold.getBody0();
    const btCollisionObject& b = *manifold.getBody1();
    const bool aBody = a.getUserIndex() == bullet::kBodyObject;
    const bool bBody = b.getUserIndex() == bullet::kBodyObject;
    const bool aTrigger = !a.hasContactResponse();
    const bool bTrigger = !b.hasContactResponse();
    const bool withTrigger = aTrigger || bTrigger;
    const bool bodiesWithTriggers =
        (aBody && static_cast<const RigidBody*>(a.getUserPointer())->hasTriggers_) ||
        (bBody && static_cast<const RigidBody*>(b.getUserPointer())->hasTriggers_);
    if (!withTrigger && !bodiesWithTriggers) continue;

    const std::size_t firstOfManifold = found_.size();
    // Backwards: points are removed as they are read.
    for (int k = manifold.getNumContacts() - 1; k >= 0; --k) {
      const btManifoldPoint& point = manifold.getContactPoint(k);
      Collider* ca = ColliderOf(a, point.m_index0);
      Collider* cb = ColliderOf(b, point.m_index1);
      if (!ca || !cb || (!ca->trigger_ && !cb->trigger_)) continue;
      // A trigger's point never reaches the solver; the next detection makes a fresh one, since a
      // kept point may describe where the shapes used to be.
      const bool touching = point.getDistance() <= 0;
      manifold.removeContactPoint(k);
      if (!report || !touching) continue;
      // Two triggers see each other: count the pair once, from the lower one.
      Collider* trigger = ca->trigger_ && (!cb->trigger_ || Lower(ca, cb)) ? ca : cb;
      Collider* other = trigger == ca ? cb : ca;
      if (!trigger->placedBody_ && !other->placedBody_) continue;
      const Contact contact{trigger, other};
      if (std::find(found_.begin() + static_cast<std::ptrdiff_t>(firstOfManifold), found_.end(), contact) !=
          found_.end()) {
        continue;
      }
      found_.push_back(contact);
    }
    // Read backwards, reported in the order the points were made.
    std::reverse(found_.begin() + static_cast<std::ptrdiff_t>(firstOfManifold), found_.end());
  }
}

void PhysicsWorld::Dispatch() {
  auto before = [](const Contact& a, const Contact& b) {
    return ContactBefore(a.trigger, a.other, b.trigger, b.other);
  };
  // Nothing touches now and nothing touched before: most steps of a flight.
  if (found_.empty() && previous_.empty()) return;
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
    case bullet::kBodyObject:
    case bullet::kStaticObject: {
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
