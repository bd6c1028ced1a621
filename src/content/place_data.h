#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace content {

/// A place as a place file describes it, checked and ready to be built into a place template.
/// Positions are relative to the place's origin; rotations are Euler angles in degrees.
struct PlaceData {
  struct Pose {
    platform::Vec3 position{0, 0, 0};
    platform::Vec3 rotation{0, 0, 0};
  };

  /// A visible primitive of the scenery, optionally an obstacle.
  struct Primitive {
    enum class Kind { Box, Cylinder, Sphere, Ground };
    std::string name;
    Kind kind = Kind::Box;
    Pose pose;
    /// Box: width, height, depth. Cylinder: diameter, height, unused. Sphere (an ellipsoid): the
    /// diameters along x, y and z, three equal ones when solid. Ground: width, unused, depth.
    platform::Vec3 size{1, 1, 1};
    platform::Color color;
    /// Has a static collider of the same shape (a capsule for a cylinder).
    bool solid = true;
    /// Fades out towards its outline, as haze does (clouds).
    bool soft = false;
  };

  struct Gate {
    /// The centre of the opening; the gate's forward (local z) is the way through it.
    Pose pose;
    float width = 3;
    float height = 2;
    /// Width of the frame's bars, which is also the frame's depth.
    float thickness = 0.2f;
    platform::Color color{1, 0.45f, 0.05f, 1};
    /// Two posts under the side bars reach down to the ground plane (y = 0).
    bool posts = true;
  };

  struct Track {
    enum class Kind { Circuit, Free, Placeholder };
    Kind kind = Kind::Circuit;
    std::string number;
    /// A track hidden in the place is not offered.
    bool shown = true;
    /// Where the drone starts; a placeholder may have none.
    std::optional<Pose> start;
    /// In the order they must be passed; only a circuit has gates, and at least one.
    std::vector<Gate> gates;
    /// Shown only while the track is.
    std::vector<Primitive> scenery;
  };

  std::string name;
  /// Places are offered in ascending order.
  int order = 0;
  /// Where the place's content lies in the area. Every place is made at the area's pose, so
  /// places share one space and each needs a spot of its own.
  platform::Vec3 origin{0, 0, 0};
  Pose menuCamera;
  /// The scene holds one shown menu camera marker: only one place has it shown.
  bool menuCameraShown = true;
  std::vector<Primitive> scenery;
  std::vector<Track> tracks;
};

}  // namespace content
