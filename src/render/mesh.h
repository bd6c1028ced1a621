#pragma once

#include <epoxy/gl.h>

#include "render/mesh_data.h"

namespace render {

/// A mesh uploaded to the GPU once: vertex array, vertex and index buffers. Needs a current
/// GL context for its whole life. Vertex attributes: 0 the position, 1 the normal.
class Mesh {
 public:
  explicit Mesh(const MeshData& data);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  /// Draws every triangle with the program and uniforms already bound.
  void Draw() const;
  /// Draws `count` indices from the `first`.
  void Draw(GLsizei first, GLsizei count) const;
  GLsizei IndexCount() const { return indexCount_; }

 private:
  GLuint vertexArray_ = 0;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;
  GLsizei indexCount_ = 0;
};

}  // namespace render
