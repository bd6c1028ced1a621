/*
 * Finds a gate's hole parts and, from the hole's box, the point to aim at. Each lookup keeps its
 * result in a mutable reference and searches again once that no longer serves; a failed search is
 * repeated on the next call.
 */
#include "world/gate.h"

#include "platform/physics/box_collider.h"
#include "platform/scene/scene_object.h"
#include "world/hole.h"

platform::Vec3 Gate::OpeningCentre() const {
  if (const platform::BoxCollider* volume = HoleVolume()) return volume->Object().TransformPoint(volume->Center());
  return Object().Position();
}

const Hole* Gate::FindHole() const {
  // A hidden hole is passed over, as the search passes over it.
  const Hole* kept = hole_.Get();
  if (kept && kept->Object().Shown()) return kept;
  const Hole* found = Object().GetInChildren<Hole>();
  hole_ = found;
  return found;
}

const platform::SceneObject* Gate::HoleObject() const {
  if (const platform::SceneObject* kept = holeObject_.Get()) return kept;
  const platform::SceneObject* found = Object().FindChild("Hole");
  holeObject_ = found;
  return found;
}

const platform::BoxCollider* Gate::HoleVolume() const {
  const platform::SceneObject* hole = HoleObject();
  if (!hole) return nullptr;
  const platform::BoxCollider* kept = holeVolume_.Get();
  // A kept box counts only while it belongs to the hole object found just now.
  if (kept && &kept->Object() == hole) return kept;
  const platform::BoxCollider* found = hole->Get<platform::BoxCollider>();
  holeVolume_ = found;
  return found;
}
