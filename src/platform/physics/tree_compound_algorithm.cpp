/*
 * Collides a compound with one other shape by walking the compound's tree with the other shape's
 * box. A call of processCollision first drops the child algorithms if the compound's revision
 * changed, then refreshes the contact points still held, lets Leaf run an algorithm for the
 * children the walk reaches, and last frees those whose boxes have parted. children_ carries these
 * algorithms from call to call, sorted by child index; the search in Leaf and the order of freeing
 * both depend on that sorting.
 */
#include "platform/physics/tree_compound_algorithm.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>

namespace platform::bullet {

namespace {

// The cast is unchecked, so the wrapper must be the one on the compound's side, as swapped_
// selects it.
const btCompoundShape& CompoundOf(const btCollisionObjectWrapper& wrapper) {
  return *static_cast<const btCompoundShape*>(wrapper.getCollisionShape());
}

}  // namespace

// No child algorithm is made yet; taking the revision here lets the first processCollision tell
// whether the children changed since.
TreeCompoundAlgorithm::TreeCompoundAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                                             const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                             bool swapped)
    : btActivatingCollisionAlgorithm(info, a, b),
      swapped_(swapped),
      sharedManifold_(info.m_manifold),
      revision_(CompoundOf(*(swapped ? b : a)).getUpdateRevision()) {}

TreeCompoundAlgorithm::~TreeCompoundAlgorithm() { RemoveAll(); }

// The object sits in memory from the dispatcher, so it is destroyed by hand and its memory handed
// back; a plain delete would not match that allocation.
void TreeCompoundAlgorithm::Free(btCollisionAlgorithm* algorithm) {
  algorithm->~btCollisionAlgorithm();
  m_dispatcher->freeCollisionAlgorithm(algorithm);
}

void TreeCompoundAlgorithm::RemoveAll() {
  // In the order of the children, as Bullet frees them: freeing lets go of contact manifolds,
  // and the dispatcher's list of them keeps the order they are let go in.
  for (const auto& [index, algorithm] : children_) Free(algorithm);
  children_.clear();
}

void TreeCompoundAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  for (const auto& [index, algorithm] : children_) algorithm->getAllContactManifolds(manifolds);
}

/// A child of the compound that the other shape's box may meet, found in the tree.
struct TreeCompoundAlgorithm::Leaf : btDbvt::ICollide {
  TreeCompoundAlgorithm& owner;
  const btCollisionObjectWrapper& compound;
  const btCollisionObjectWrapper& other;
  const btDispatcherInfo& info;
  btManifoldResult& result;
  btVector3 otherMin, otherMax;  // the other shape's box in the world

  Leaf(TreeCompoundAlgorithm& algorithm, const btCollisionObjectWrapper& compoundWrap,
       const btCollisionObjectWrapper& otherWrap, const btDispatcherInfo& dispatchInfo, btManifoldResult& resultOut)
      : owner(algorithm), compound(compoundWrap), other(otherWrap), info(dispatchInfo), result(resultOut) {
    // Taken once, as the box stays the same for the whole call; processCollision reads it again
    // for its last pass.
    other.getCollisionShape()->getAabb(other.getWorldTransform(), otherMin, otherMax);
  }

  void Process(const btDbvtNode* leaf) override {
    const int index = leaf->dataAsInt;
    const btCompoundShape& shape = CompoundOf(compound);
    const btCollisionShape* child = shape.getChildShape(index);
    const btTransform childPose = compound.getWorldTransform() * shape.getChildTransform(index);
    btVector3 childMin, childMax;
    child->getAabb(childPose, childMin, childMax);
    const btScalar threshold = result.m_closestPointDistanceThreshold;
    childMin -= btVector3(threshold, threshold, threshold);
    childMax += btVector3(threshold, threshold, threshold);
    if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(other.getCollisionShape(), child)) return;
    // The walk compared boxes in the compound's frame, which can be looser when it is turned; this
    // tests along the world axes. With a zero threshold the last pass makes the same test, so a
    // pair made here is not freed in the same call.
    if (!TestAabbAgainstAabb2(childMin, childMax, otherMin, otherMax)) return;

    const btCollisionObjectWrapper childWrap(&compound, child, compound.getCollisionObject(), childPose, -1, index);
    btCollisionAlgorithm* algorithm = nullptr;
    bool kept = false;
    if (threshold > 0) {
      // A query of closest points: an algorithm for this call alone.
      algorithm = owner.m_dispatcher->findAlgorithm(&childWrap, &other, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    } else {
      auto& children = owner.children_;
      // With entries for children 2 and 7, a search for 5 stops at 7, and inserting there keeps
      // the order 2, 5, 7.
      auto at = std::lower_bound(children.begin(), children.end(), index,
                                 [](const auto& entry, int i) { return entry.first < i; });
      if (at == children.end() || at->first != index) {
        btCollisionAlgorithm* made =
            owner.m_dispatcher->findAlgorithm(&childWrap, &other, owner.sharedManifold_, BT_CONTACT_POINT_ALGORITHMS);
        // Inserting can move the vector's storage, so the old iterator is replaced by the returned
        // one.
        at = children.insert(at, {index, made});
      }
      algorithm = at->second;
      kept = true;
    }
    if (!algorithm) return;

    // The result names the child that touched, on whichever side of the pair the compound is.
    const bool first = result.getBody0Internal() == compound.getCollisionObject();
    // childWrap lives only in this call, so the result must get its former wrapper back or it
    // would keep a dangling pointer.
    const btCollisionObjectWrapper* before = first ? result.getBody0Wrap() : result.getBody1Wrap();
    if (first) {
      result.setBody0Wrap(&childWrap);
      result.setShapeIdentifiersA(-1, index);
    } else {
      result.setBody1Wrap(&childWrap);
      result.setShapeIdentifiersB(-1, index);
    }
    algorithm->processCollision(&childWrap, &other, info, &result);
    if (first) {
      result.setBody0Wrap(before);
    } else {
      result.setBody1Wrap(before);
    }
    if (!kept) owner.Free(algorithm);
  }
};

void TreeCompoundAlgorithm::processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                             const btDispatcherInfo& info, btManifoldResult* result) {
  const btCollisionObjectWrapper& compound = *(swapped_ ? b : a);
  const btCollisionObjectWrapper& other = *(swapped_ ? a : b);
  const btCompoundShape& shape = CompoundOf(compound);
  // Children were added or taken out: every pair starts afresh.
  if (shape.getUpdateRevision() != revision_) {
    // Removing a child can give its index to another, so an entry kept by index could run an
    // algorithm made for a different shape.
    RemoveAll();
    revision_ = shape.getUpdateRevision();
  }
  const btDbvt* tree = shape.getDynamicAabbTree();
  if (shape.getNumChildShapes() == 0 || !tree) return;

  // The points kept from the last step, moved with the objects; stale ones are dropped.
  for (const auto& [index, algorithm] : children_) {
    algorithm->getAllContactManifolds(manifolds_);
    for (int m = 0; m < manifolds_.size(); ++m) {
      if (manifolds_[m]->getNumContacts()) {
        result->setPersistentManifold(manifolds_[m]);
        result->refreshContactPoints();
        result->setPersistentManifold(nullptr);
      }
    }
    // The child algorithms append to this array, so it is emptied before the next one; its memory
    // stays for reuse.
    manifolds_.resize(0);
  }

  // The children the other's box meets, in the compound's own frame.
  Leaf leaf(*this, compound, other, info, *result);
  btVector3 localMin, localMax;
  // The tree holds its boxes in the compound's frame, so the other shape is brought there: with no
  // rotation, a compound at x = 100 and a shape at 103 give x = 3.
  const btTransform otherInCompound = compound.getWorldTransform().inverse() * other.getWorldTransform();
  other.getCollisionShape()->getAabb(otherInCompound, localMin, localMax);
  const btScalar threshold = result->m_closestPointDistanceThreshold;
  localMin -= btVector3(threshold, threshold, threshold);
  localMax += btVector3(threshold, threshold, threshold);
  const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(localMin, localMax);
  tree->collideTVNoStackAlloc(tree->m_root, bounds, stack_, leaf);

  // Pairs whose boxes no longer meet are let go, in the order of the children.
  const btVector3& otherMin = leaf.otherMin;
  const btVector3& otherMax = leaf.otherMax;
  // Survivors are packed in place: if child 5 of 2, 5, 9 has parted, 9 moves to the second slot
  // and the size becomes 2. The write position never passes the read position, so no unread entry
  // is lost.
  std::size_t kept = 0;
  for (const auto& [index, algorithm] : children_) {
    const btTransform childPose = compound.getWorldTransform() * shape.getChildTransform(index);
    btVector3 childMin, childMax;
    shape.getChildShape(index)->getAabb(childPose, childMin, childMax);
    if (TestAabbAgainstAabb2(childMin, childMax, otherMin, otherMax)) {
      children_[kept++] = {index, algorithm};
    } else {
      Free(algorithm);
    }
  }
  children_.resize(kept);
}

}  // namespace platform::bullet
