#pragma once

#include "platform/core/math.h"

/// The pass test of every gate, and the shape of its opening.
///
/// A gate counts when the drone's centre crosses the plane of the gate's opening, inside the
/// opening (not on or beyond its frame), in the gate's forward direction (local +z, the way the
/// place file faces the gate along the course). All of it is `Passed` below, on positions in the
/// hole's own frame: x right, y up, the opening in the plane z = 0. The hole (world/hole.h) feeds
/// it the drone's centre of the step before and of this step.
///
/// A new kind of opening (an arch, one rung of a ladder, the open side of a flag or a pylon, a
/// dive gate lying flat) says only which points of that plane lie inside it: derive from
/// GateOpening, override Contains, and give the gate's hole an instance in the place builder. The
/// trigger volume round it needs only to reach the whole opening; the crossing and its direction
/// stay here.
class GateOpening {
 public:
  virtual ~GateOpening() = default;

  /// True when a point of the opening's plane (hole-local x and y) lies inside the opening.
  virtual bool Contains(platform::Vec2 point) const = 0;

  /// True when the move from `from` to `to` (hole-local positions of the drone's centre, one
  /// physics step apart) crosses the plane forwards, from behind (z < 0) to z >= 0, at a point
  /// inside the opening.
  bool Passed(const platform::Vec3& from, const platform::Vec3& to) const;
};

/// The opening of an upright gate: `width` x `height`, centred on the hole's origin.
class RectangleOpening final : public GateOpening {
 public:
  RectangleOpening(float width, float height) : halfWidth_(width / 2), halfHeight_(height / 2) {}
  bool Contains(platform::Vec2 point) const override;

 private:
  float halfWidth_;
  float halfHeight_;
};
