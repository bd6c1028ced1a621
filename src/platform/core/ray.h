#pragma once

#include "platform/core/math.h"

namespace platform {

/// A half-line from `origin` along `direction`.
struct Ray {
  Vec3 origin{0, 0, 0};
  /// Unit length, so distances along the ray are in world units.
  Vec3 direction{0, 0, 1};

  /// The point `t` along the ray.
  Vec3 GetPoint(float t) const { return origin + direction * t; }
};

}  // namespace platform
