#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"

namespace render {

/// Triangles of a unit primitive on the CPU, before upload. Every builder makes a shape of
/// size 1 centred on the origin, so one mesh serves every size (scaled at draw time).
struct MeshData {
  struct Vertex {
    platform::Vec3 position;
    platform::Vec3 normal;
  };

  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;

  /// A cube from -0.5 to 0.5 with a flat normal per face, each face in cells x cells squares.
  static MeshData Box(int cells = 1);
  /// A cylinder along y of diameter 1 and height 1, smooth sides and flat caps.
  static MeshData Cylinder(int segments);
  /// A sphere of diameter 1.
  static MeshData Sphere(int rings, int segments);
  /// A square in the xz plane at y = 0 from -0.5 to 0.5, facing up, in cells x cells squares
  /// (what the vertices carry, the fog's colour, then follows a large ground closely).
  static MeshData Plane(int cells = 1);
  /// A disc in the xz plane at y = 0 of diameter 1, facing up: a centre and `rings` rings of
  /// `segments` vertices.
  static MeshData Disc(int rings, int segments);
  /// A sphere of radius 1 seen from inside, in rings at the given heights (y, from -1 to 1,
  /// rising) of `segments` quads each; the normals are the positions (directions from the centre).
  static MeshData Dome(std::span<const float> heights, int segments);

  /// Winds every triangle so that it is a front face seen from the side its vertex normals
  /// point to. The world is left-handed: such a triangle turns counter-clockwise on screen, so
  /// its numeric cross product points away from the viewer.
  void OrientToNormals();
};

}  // namespace render
