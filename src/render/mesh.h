#pragma once

#include <epoxy/gl.h>

#include <cstddef>

#include "render/mesh_data.h"

namespace render {

/// A mesh uploaded to the GPU once: vertex array, vertex and index buffers. Needs a current
/// GL context for its whole life.
///
/// Vertex attributes: 0 the position, 1 the normal; 2 to 9 come per instance, eight vec4 in a row
/// (128 bytes an instance) from the buffer given to DrawInstances.
class Mesh {
 public:
  static constexpr GLuint kFirstInstanceAttribute = 2;
  static constexpr GLuint kInstanceAttributes = 8;
  static constexpr std::size_t kInstanceBytes = kInstanceAttributes * 4 * sizeof(float);

  /// `instanced`: drawn with DrawInstances only; otherwise with Draw only.
  explicit Mesh(const MeshData& data, bool instanced = true);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  /// Draws `count` copies of every triangle, one per instance, reading the instances from
  /// `first` on in `instances`, with the program and uniforms already bound.
  void DrawInstances(GLuint instances, std::size_t first, std::size_t count) const;
  /// Draws every triangle once (a mesh made without instances).
  void Draw() const;
  GLsizei IndexCount() const { return indexCount_; }

 private:
  GLuint vertexArray_ = 0;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  GLsizei indexCount_ = 0;
};

}  // namespace render
