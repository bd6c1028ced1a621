#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/scene/event.h"

/// A gate of a circuit race; its hole tells it when the drone flies through.
class Gate : public platform::Component {
 public:
  platform::Event<> GateIsPassed;
  void HoleIsPassed() { GateIsPassed.Raise(); }
  /// The world centre of the opening that counts (its hole), where the pointer and a pilot aim:
  /// beside the pole of a flag or a pylon, the named opening of a ladder. The gate's own position
  /// when it has no hole.
  platform::Vec3 OpeningCentre() const;
};
