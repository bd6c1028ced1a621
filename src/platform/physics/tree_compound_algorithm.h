#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <utility>
#include <vector>

namespace platform::bullet {

/// A compound with a tree of its children against another shape: the children the other's box
/// meets, found through the tree. Bullet's own algorithm does the same, but keeps a slot for
/// every child of the compound and passes over all of them twice a step, so the scenery's
/// compound (thousands of children) cost every body near it thousands of visits a step. This one
/// keeps only the children in touch, in the order of their indices, and does the rest as Bullet
/// does, in the same order: the same child pairs are made, refreshed and let go at the same
/// steps, so contacts and the solver's results are the same.
class TreeCompoundAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  /// `swapped`: the compound is the second of the pair.
  TreeCompoundAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* a,
                        const btCollisionObjectWrapper* b, bool swapped);
  ~TreeCompoundAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo& info, btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // the world steps without continuous collision
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override;

  /// Makes this algorithm for a compound with a tree of children as the first of the pair, or the
  /// second (`swapped`).
  template <bool swapped>
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TreeCompoundAlgorithm));
      return new (memory) TreeCompoundAlgorithm(info, a, b, swapped);
    }
  };

 private:
  struct Leaf;

  void RemoveAll();
  void Free(btCollisionAlgorithm* algorithm);

  bool swapped_;
  btPersistentManifold* sharedManifold_;
  int revision_;
  /// The children in touch and their pair algorithms, by child index.
  std::vector<std::pair<int, btCollisionAlgorithm*>> children_;
  btNodeStack stack_;
  btManifoldArray manifolds_;
};

}  // namespace platform::bullet
