#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "render/mesh_data.h"
#include "render/visible_set.h"

namespace render {

/// A frame's instances placed in the world on the CPU, all in one buffer with the frame's
/// uniforms ahead of the vertices and the indices, so that each batch is a single draw of plain
/// triangles and the frame one upload. The software renderer runs an instanced draw as one draw
/// per instance, and every upload as a mapping of its own, each with set-up work and allocations;
/// placing a few thousand vertices here costs less. Needs a current GL context for its whole
/// life. Once its lists have grown to the frame's size, filling it allocates nothing.
class BatchStream {
 public:
  /// Vertex attributes: 0 the position, 1 the normal (w: the instance's look bits), both in world
  /// space, and 2 the colour.
  struct Vertex {
    platform::Vec3 position;
    platform::Vec4 normal;
    platform::Vec4 color;
  };

  /// `uniformBytes`: the size of the block of per-frame uniforms that goes ahead.
  explicit BatchStream(std::size_t uniformBytes);
  ~BatchStream();
  BatchStream(const BatchStream&) = delete;
  BatchStream& operator=(const BatchStream&) = delete;

  /// Places every instance of the set, batch by batch; a soft shape's fading towards its outline
  /// (from the eye's position) and a shadow's towards its rim are worked out here. A triangle
  /// that the ground under the camera hides whole (a hill's lower half) is left out: the
  /// software renderer pays for every pixel it covers, even those the depth test turns away.
  void Fill(const VisibleSet& set, const platform::Vec3& eye);
  /// Hands the frame's uniforms (`uniformBytes` of them) and what Fill made to the GPU, and
  /// binds the uniforms to the uniform block binding point `binding`.
  void Upload(const void* uniforms, GLuint binding);
  /// Draws one batch of the set last filled, with the program already in use.
  void Draw(std::size_t batch) const;

  std::size_t VertexCount() const { return vertices_.size(); }
  std::size_t TriangleCount() const { return indices_.size() / 3; }

 private:
  void Place(const VisibleSet::Instance& instance, const platform::Vec3& eye, const VisibleSet::HidingGround& ground);

  MeshData meshes_[VisibleSet::kMeshKinds];
  std::vector<Vertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // each batch's first index and count
  std::vector<unsigned char> staging_;  // the buffer's contents, put together for the one upload
  std::size_t uniformBytes_;
  std::size_t vertexStart_;  // where the vertices begin: the uniforms' size, rounded up
  std::size_t indexStart_ = 0;
  GLuint vertexArray_ = 0;
  GLuint buffer_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace render
