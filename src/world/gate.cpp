#include "world/gate.h"

#include "platform/physics/box_collider.h"
#include "platform/scene/scene_object.h"

platform::Vec3 Gate::OpeningCentre() const {
  if (const platform::SceneObject* hole = Object().FindChild("Hole")) {
    if (const auto* volume = hole->Get<platform::BoxCollider>()) return hole->TransformPoint(volume->Center());
  }
  return Object().Position();
}
