/*
 * Builds simple shapes as indexed triangle lists centred on the origin. Each builder lays down
 * vertices with their normals, joins them by index arithmetic without regard to winding, and
 * leaves it to OrientToNormals to make the winding agree with the normals, so that call must come
 * after the last index. The dome has radius 1, while the other shapes are one unit across and get
 * their size from a model matrix or the like. Box and Plane raise a cell count below one to one;
 * the round shapes divide by their counts and need them positive.
 */
#include "render/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <utility>

namespace render {

using platform::Vec3;

namespace {

/// Adds a flat quad of four corners (in order round the rim) with one normal.
void AddQuad(MeshData& mesh, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& normal) {
  // Taken before the corners are added, so it is the index of the first one. Corners are not
  // shared between quads, which keeps the edges of a box sharp.
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (const Vec3& p : {a, b, c, d}) mesh.vertices.push_back({p, normal});
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

MeshData MeshData::Box(int cells) {
  MeshData mesh;
  const int n = cells > 1 ? cells : 1;
  const float h = 0.5f;
  const float step = 1.0f / static_cast<float>(n);
  // Each face: the normal axis and two axes spanning it.
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    // The next two axes in cyclic order: for the y faces, u is z and v is x.
    const Vec3 u = axes[(axis + 1) % 3];
    const Vec3 v = axes[(axis + 2) % 3];
    for (const float sign : {-1.0f, 1.0f}) {
      const Vec3 normal = axes[axis] * sign;
      // The corner of the face where both u and v are lowest; cells are counted from here. Four
      // cells a side make 6 x 16 quads, or 384 vertices.
      const Vec3 corner = normal * h - u * h - v * h;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          const Vec3 a = corner + u * (step * static_cast<float>(i)) + v * (step * static_cast<float>(j));
          AddQuad(mesh, a, a + u * step, a + u * step + v * step, a + v * step, normal);
        }
      }
    }
  }
  // Both faces of an axis list their corners in the same order, so one of the two has to be turned
  // over.
  mesh.OrientToNormals();
  return mesh;
}

MeshData MeshData::Cylinder(int segments) {
  MeshData mesh;
  const float r = 0.5f;
  const float h = 0.5f;
  const float step = glm::two_pi<float>() / static_cast<float>(segments);
  // Sides: a ring of vertices at each end with radial normals.
  for (int i = 0; i <= segments; ++i) {
    // The last column repeats the first at a full turn. The last side quad reads it as k + 2 and k
    // + 3, so no index has to wrap.
    const float a = step * static_cast<float>(i);
    const Vec3 n{std::cos(a), 0, std::sin(a)};
    mesh.vertices.push_back({Vec3(n.x * r, -h, n.z * r), n});
    mesh.vertices.push_back({Vec3(n.x * r, h, n.z * r), n});
  }
  for (int i = 0; i < segments; ++i) {
    // Even indices are at the bottom and odd ones at the top: k and k + 1 form one upright edge, k
    // + 2 and k + 3 the next.
    const auto k = static_cast<std::uint32_t>(2 * i);
    mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + 3, k, k + 3, k + 2});
  }
  // Caps: a fan round a centre vertex.
  for (const float sign : {-1.0f, 1.0f}) {
    const Vec3 n{0, sign, 0};
    // The caps have their own rim vertices, since the normals there point along y and not outwards
    // as on the sides.
    const auto centre = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({Vec3(0, sign * h, 0), n});
    for (int i = 0; i <= segments; ++i) {
      const float a = step * static_cast<float>(i);
      mesh.vertices.push_back({Vec3(std::cos(a) * r, sign * h, std::sin(a) * r), n});
    }
    for (int i = 0; i < segments; ++i) {
      const auto k = centre + 1 + static_cast<std::uint32_t>(i);
      mesh.indices.insert(mesh.indices.end(), {centre, k, k + 1});
    }
  }
  mesh.OrientToNormals();
  return mesh;
}

MeshData MeshData::Sphere(int rings, int segments) {
  MeshData mesh;
  for (int ring = 0; ring <= rings; ++ring) {
    // The angle from the top pole: ring 0 is at y = 0.5, the last ring at y = -0.5.
    const float polar = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
    for (int i = 0; i <= segments; ++i) {
      const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
      const Vec3 n{std::sin(polar) * std::cos(a), std::cos(polar), std::sin(polar) * std::sin(a)};
      mesh.vertices.push_back({n * 0.5f, n});
    }
  }
  // Each ring holds one vertex more than there are segments, the seam being doubled, so adding a
  // row steps to the same column of the next ring.
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (int ring = 0; ring < rings; ++ring) {
    for (int i = 0; i < segments; ++i) {
      const auto k = static_cast<std::uint32_t>(ring) * row + static_cast<std::uint32_t>(i);
      // The triangles touching a pole have two corners there; skip the degenerate one.
      if (ring != 0) mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + row + 1});
      // The lower triangle collapses on the last ring, as the upper one does on the first. Six
      // rings of ten segments give 2 x 10 x 5 = 100 triangles.
      if (ring != rings - 1) mesh.indices.insert(mesh.indices.end(), {k, k + row + 1, k + row});
    }
  }
  mesh.OrientToNormals();
  return mesh;
}

MeshData MeshData::Plane(int cells) {
  MeshData mesh;
  const int n = cells > 1 ? cells : 1;
  const Vec3 up{0, 1, 0};
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const float x = static_cast<float>(i) / static_cast<float>(n) - 0.5f;
      const float z = static_cast<float>(j) / static_cast<float>(n) - 0.5f;
      mesh.vertices.push_back({Vec3(x, 0, z), up});
    }
  }
  // n cells need n + 1 vertices along a side: ten cells make 121 vertices and 200 triangles.
  const auto row = static_cast<std::uint32_t>(n + 1);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j) {
      const std::uint32_t k = i * row + j;
      mesh.indices.insert(mesh.indices.end(), {k, k + row, k + row + 1, k, k + row + 1, k + 1});
    }
  }
  mesh.OrientToNormals();
  return mesh;
}

MeshData MeshData::Disc(int rings, int segments) {
  MeshData mesh;
  const Vec3 up{0, 1, 0};
  mesh.vertices.push_back({Vec3(0), up});
  for (int ring = 1; ring <= rings; ++ring) {
    // Rings are evenly spaced, and the last lies on the rim at 0.5.
    const float r = 0.5f * static_cast<float>(ring) / static_cast<float>(rings);
    for (int i = 0; i < segments; ++i) {
      const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
      mesh.vertices.push_back({Vec3(std::cos(a) * r, 0, std::sin(a) * r), up});
    }
  }
  const auto n = static_cast<std::uint32_t>(segments);
  // Rings have no doubled seam here, so the modulo joins the last vertex to the first. With 16
  // segments the last triangle is 0, 16, 1.
  for (std::uint32_t i = 0; i < n; ++i) mesh.indices.insert(mesh.indices.end(), {0u, 1 + i, 1 + (i + 1) % n});
  for (std::uint32_t ring = 1; ring < static_cast<std::uint32_t>(rings); ++ring) {
    // The 1 skips the centre vertex; ring 1 then starts at index 1 and ring 2 at 1 + n.
    const std::uint32_t inner = 1 + (ring - 1) * n, outer = 1 + ring * n;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t j = (i + 1) % n;
      mesh.indices.insert(mesh.indices.end(), {inner + i, outer + i, outer + j, inner + i, outer + j, inner + j});
    }
  }
  mesh.OrientToNormals();
  return mesh;
}

MeshData MeshData::Dome(std::span<const float> heights, int segments) {
  MeshData mesh;
  for (const float h : heights) {
    // Puts each ring on the unit sphere: height 0.6 gives radius 0.8. The clamp keeps a height
    // slightly beyond 1 from giving the root of a negative number.
    const float r = std::sqrt(std::max(1 - h * h, 0.0f));
    for (int i = 0; i <= segments; ++i) {
      const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
      const Vec3 p{std::cos(a) * r, h, std::sin(a) * r};
      mesh.vertices.push_back({p, p});
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  // Adding to the ring instead of subtracting from the size keeps an empty span from wrapping
  // round; it gives an empty mesh.
  for (std::uint32_t ring = 0; ring + 1 < heights.size(); ++ring) {
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
      const std::uint32_t k = ring * row + i;
      mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + row + 1, k, k + row + 1, k + row});
    }
  }
  // Seen from inside: the front faces point at the centre.
  for (MeshData::Vertex& v : mesh.vertices) v.normal = -v.normal;
  // The normals are reversed just for this call, which picks the winding from them, and then
  // restored to point outwards.
  mesh.OrientToNormals();
  for (MeshData::Vertex& v : mesh.vertices) v.normal = -v.normal;
  return mesh;
}

// Leaves each triangle wound so that the cross product of its edges, taken in index order, points
// against its normals. Swapping two indices reverses a triangle without touching vertices it
// shares with others.
void MeshData::OrientToNormals() {
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vertex& a = vertices[indices[i]];
    const Vertex& b = vertices[indices[i + 1]];
    const Vertex& c = vertices[indices[i + 2]];
    const Vec3 facing = glm::cross(b.position - a.position, c.position - a.position);
    // The sum of the three normals stands for the whole triangle, as they differ on curved
    // surfaces. A triangle without area gives zero and stays as it is.
    if (glm::dot(facing, a.normal + b.normal + c.normal) > 0) std::swap(indices[i + 1], indices[i + 2]);
  }
}

}  // namespace render
