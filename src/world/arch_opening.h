#pragma once

#include "world/gate_opening.h"

/// The opening of an arch, `width` x `height` centred on the hole's origin: straight sides up to
/// the spring line, then a half circle of the opening's half width. The corners above the curve
/// are the arch itself, not its opening.
class ArchOpening final : public GateOpening {
 public:
  ArchOpening(float width, float height) : radius_(width / 2), halfHeight_(height / 2) {}
  bool Contains(platform::Vec2 point) const override;

 private:
  float radius_;
  float halfHeight_;
};
