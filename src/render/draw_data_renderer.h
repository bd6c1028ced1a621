#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

struct ImDrawData;

namespace render {

class ShaderProgram;

/// Draws Dear ImGui's draw data (the interface layer's triangles) into the bound framebuffer:
/// every list in one buffer, one upload a frame, and one draw per run of commands with the same
/// picture and clip rectangle. Commands of the texture id `kSolid` are solid fills: drawn with
/// their vertices' colour alone, no texture read for their pixels. Steady frames make no GL objects and, once the buffer has grown,
/// allocate nothing of their own. Needs a current OpenGL 3.3 context for its whole life.
class DrawDataRenderer {
 public:
  /// The texture id of solid fills (no picture of ours is texture 0).
  static constexpr std::intptr_t kSolid = 0;

  /// Null (the reason logged) when the program does not build.
  static std::unique_ptr<DrawDataRenderer> Create();
  ~DrawDataRenderer();
  DrawDataRenderer(const DrawDataRenderer&) = delete;
  DrawDataRenderer& operator=(const DrawDataRenderer&) = delete;

  /// Uploads ImGui's font atlas as a texture and gives ImGui its id; once, after the fonts are
  /// added.
  void UploadFonts();
  /// Draws the data over what the framebuffer holds, blended, for a framebuffer of this size.
  void Draw(const ImDrawData& data, int width, int height);
  /// Draw calls of the last Draw.
  int DrawCount() const { return drawCount_; }

 private:
  DrawDataRenderer() = default;
  bool Init();

  std::unique_ptr<ShaderProgram> program_;
  std::unique_ptr<ShaderProgram> solidProgram_;
  GLint scale_ = -1;
  GLint solidScale_ = -1;
  GLuint fontTexture_ = 0;
  GLuint vertexArray_ = 0;
  GLuint buffer_ = 0;
  std::size_t capacity_ = 0;
  std::vector<unsigned char> staging_;  // vertices, then 32-bit indices
  int drawCount_ = 0;
};

}  // namespace render
