#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

namespace platform {

/// A soft dark patch on the surface below its object, so that a pilot can judge the height of
/// what casts it (the drone, the gates). The renderer finds the first solid shape straight below
/// the object's position, leaving out the object's own shapes, and lays the patch on it.
class BlobShadow final : public Component {
 public:
  BlobShadow() = default;
  explicit BlobShadow(const Vec2& patchSize) : size(patchSize) {}

  /// Size of the patch on the surface along the object's own x and z, in scene units, as
  /// seen when the object is close to the surface; it grows a little and fades with height.
  Vec2 size{1, 1};
  /// Darkness right under a caster that touches the surface: 0 none, 1 black at the centre.
  float opacity = 0.55f;
  /// Above this height over the surface no shadow shows.
  float fadeHeight = 25;
};

}  // namespace platform
