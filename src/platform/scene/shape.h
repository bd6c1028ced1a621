#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

namespace platform {

/// A visible primitive drawn by the renderer at its object's world pose and scale. Content
/// builds scenery, gates and the drone from these; nothing else needs to know how they're drawn.
class Shape final : public Component {
 public:
  enum class Kind {
    Box,        ///< size = width, height, depth
    Cylinder,   ///< along y: size.x = diameter, size.y = height (a thin one is a disc)
    Sphere,     ///< an ellipsoid: size = its diameters along x, y and z (three equal ones: a ball)
    GateFrame,  ///< a square frame in the xy plane: size = outer width, outer height, depth;
                ///< `thickness` = width of the frame's bars
    Ground,     ///< a flat plane at y = 0 of size.x by size.z, drawn with a faint grid
  };

  Shape() = default;
  Shape(Kind shapeKind, const Vec3& shapeSize, const Color& shapeColor, float frameThickness = 0.1f)
      : kind(shapeKind), size(shapeSize), color(shapeColor), thickness(frameThickness) {}

  Kind kind = Kind::Box;
  Vec3 size{1, 1, 1};
  Color color{0.8f, 0.8f, 0.8f, 1};
  float thickness = 0.1f;
  /// Drawn without lighting or fog, at full colour (markers that must read at a glance).
  bool unlit = false;
  /// See-through towards its outline, as haze is (clouds): drawn with the see-through shapes.
  bool soft = false;
};

}  // namespace platform
