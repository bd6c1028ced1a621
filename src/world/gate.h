#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/scene/event.h"
#include "platform/scene/ref.h"

class Hole;

namespace platform {
class BoxCollider;
class SceneObject;
}  // namespace platform

/// A gate of a circuit race; its hole tells it when the drone flies through.
class Gate : public platform::Component {
 public:
  platform::Event<> GateIsPassed;
  void HoleIsPassed() { GateIsPassed.Raise(); }
  /// The world centre of the opening that counts (its hole), where the pointer and a pilot aim:
  /// beside the pole of a flag or a pylon, the named opening of a ladder. The gate's own position
  /// when it has no hole.
  platform::Vec3 OpeningCentre() const;

  /// The first shown Hole on the gate's object or under it, or null.
  const Hole* FindHole() const;
  /// The child named "Hole", or null.
  const platform::SceneObject* HoleObject() const;
  /// The box trigger on the child named "Hole", or null.
  const platform::BoxCollider* HoleVolume() const;

 private:
  // Found once and kept while they last: the pointer and a pilot ask every frame, and a gate's
  // parts do not change once it is built.
  mutable platform::Ref<const Hole> hole_;
  mutable platform::Ref<const platform::SceneObject> holeObject_;
  mutable platform::Ref<const platform::BoxCollider> holeVolume_;
};
