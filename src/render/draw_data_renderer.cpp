/*
 * Draws ImGui's draw data with OpenGL from a single buffer holding a frame's vertices followed by
 * its indices. Create builds two shader programs and the vertex array; UploadFonts turns the font
 * atlas into a texture and gives ImGui its name, which comes back in the draw commands. Draw packs
 * the lists into staging memory, uploads them at once, then walks the commands in the same order,
 * merging neighbours that draw alike. A GL context must be current throughout, the destructor
 * included.
 */
#include "render/draw_data_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/core/log.h"
#include "render/shader_program.h"

namespace render {

namespace {

constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScale;  // from pixels, top left first, to -1 to 1
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition * uScale + vec2(-1.0, 1.0), 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

// For commands whose texture is kSolid: the vertex colour alone, with no texture lookup per pixel.
constexpr const char* kSolidFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

/// Room to grow, so that a little more text next frame needs no new storage.
std::size_t Grown(std::size_t needed) { return std::max<std::size_t>(needed * 3 / 2, 1 << 16); }

// Equal texture and clip rectangle only; whether the indices adjoin is left to the caller to
// check.
bool SameDraw(const ImDrawCmd& a, const ImDrawCmd& b) {
  return a.TextureId == b.TextureId && a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y &&
         a.ClipRect.z == b.ClipRect.z && a.ClipRect.w == b.ClipRect.w;
}

}  // namespace

std::unique_ptr<DrawDataRenderer> DrawDataRenderer::Create() {
  std::unique_ptr<DrawDataRenderer> renderer(new DrawDataRenderer());
  if (!renderer->Init()) return nullptr;
  return renderer;
}

bool DrawDataRenderer::Init() {
  std::string error;
  program_ = ShaderProgram::Build(kVertex, kFragment, error);
  if (!program_) {
    platform::Log::Error("cannot build the interface shader: {}", error);
    return false;
  }
  solidProgram_ = ShaderProgram::Build(kVertex, kSolidFragment, error);
  if (!solidProgram_) {
    platform::Log::Error("cannot build the interface's solid shader: {}", error);
    return false;
  }
  scale_ = program_->Uniform("uScale");
  solidScale_ = solidProgram_->Uniform("uScale");
  program_->Use();
  // A program keeps its uniform values, so the texture unit is set once here; Draw activates that
  // same unit.
  glUniform1i(program_->Uniform("uTexture"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // The element buffer binding is part of the vertex array's state, so it must be made while the
  // array is bound; Draw then gets it back with the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  return glGetError() == GL_NO_ERROR;
}

DrawDataRenderer::~DrawDataRenderer() {
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  if (buffer_) glDeleteBuffers(1, &buffer_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
}

void DrawDataRenderer::UploadFonts() {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  // A later call keeps the texture name and replaces its image.
  if (!fontTexture_) glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A row length left by other code would make GL misread the tightly packed atlas rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture_)));
}

void DrawDataRenderer::Draw(const ImDrawData& data, int width, int height) {
  // Reset before the early return, so an empty frame counts no draws.
  drawCount_ = 0;
  if (width <= 0 || height <= 0 || data.TotalIdxCount == 0) return;

  // Every list's vertices, then every list's indices made 32-bit and absolute.
  const std::size_t vertexBytes = static_cast<std::size_t>(data.TotalVtxCount) * sizeof(ImDrawVert);
  const std::size_t total = vertexBytes + static_cast<std::size_t>(data.TotalIdxCount) * sizeof(std::uint32_t);
  staging_.resize(total);
  unsigned char* vertices = staging_.data();
  auto* indices = reinterpret_cast<std::uint32_t*>(staging_.data() + vertexBytes);
  std::uint32_t base = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    // An empty list may have no storage, and memcpy must not get a null pointer even for zero
    // bytes.
    if (list.VtxBuffer.Size > 0) {
      std::memcpy(vertices, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    }
    vertices += static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert);
    // ImGui numbers each list's vertices from zero: after a first list of 100 vertices, index 3 of
    // the second becomes 103.
    for (int i = 0; i < list.IdxBuffer.Size; ++i) *indices++ = base + list.IdxBuffer.Data[i];
    base += static_cast<std::uint32_t>(list.VtxBuffer.Size);
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // Storage only grows: a total of 60000 bytes allocates 90000, which later frames reuse until
  // they need more.
  if (total > capacity_) {
    capacity_ = Grown(total);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(total), staging_.data());

  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has its own factors so that coverage adds up in the target: 0.5 over 0.5 gives 0.5 + 0.5
  // * 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  // The negative y puts the origin at the top: at height 600, y = 600 becomes 600 * -2 / 600 + 1 =
  // -1, the bottom edge.
  const float scaleX = 2.0f / static_cast<float>(width), scaleY = -2.0f / static_cast<float>(height);
  // Uniforms belong to a program, so both get the scale before the loop switches between them. The
  // textured one comes last and stays in use, which is what current starts from.
  solidProgram_->Use();
  glUniform2f(solidScale_, scaleX, scaleY);
  program_->Use();
  glUniform2f(scale_, scaleX, scaleY);
  const ShaderProgram* current = program_.get();
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vertexArray_);

  const float fullW = static_cast<float>(width), fullH = static_cast<float>(height);
  std::size_t listIndexStart = 0;  // the list's first index among all
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (int c = 0; c < list.CmdBuffer.Size;) {
      const ImDrawCmd& cmd = list.CmdBuffer[c];
      if (cmd.UserCallback || cmd.ElemCount == 0) {
        ++c;
        continue;
      }
      // A run of commands that draw alike, each following on from the last, is one draw.
      std::size_t count = cmd.ElemCount;
      int next = c + 1;
      // Indices 0 to 5 followed by a like command at offset 6 make one draw; a gap, a callback or
      // another clip ends the run.
      while (next < list.CmdBuffer.Size && !list.CmdBuffer[next].UserCallback && SameDraw(cmd, list.CmdBuffer[next]) &&
             list.CmdBuffer[next].IdxOffset == cmd.IdxOffset + count) {
        count += list.CmdBuffer[next].ElemCount;
        ++next;
      }
      const ImVec4& clip = cmd.ClipRect;
      // An empty or inverted clip shows nothing, and a negative size would be a GL error in
      // glScissor.
      if (clip.z > clip.x && clip.w > clip.y) {
        const bool whole = clip.x <= 0 && clip.y <= 0 && clip.z >= fullW && clip.w >= fullH;
        if (whole) {
          glDisable(GL_SCISSOR_TEST);
        } else {
          glEnable(GL_SCISSOR_TEST);
          // GL measures the scissor from the bottom: at height 600, a clip from y 100 to 150
          // starts at 600 - 150 = 450 and is 50 high.
          glScissor(static_cast<GLint>(clip.x), static_cast<GLint>(fullH - clip.w), static_cast<GLsizei>(clip.z - clip.x),
                    static_cast<GLsizei>(clip.w - clip.y));
        }
        const auto texture = reinterpret_cast<std::intptr_t>(cmd.TextureId);
        const ShaderProgram* wanted = texture == kSolid ? solidProgram_.get() : program_.get();
        if (wanted != current) {
          current = wanted;
          current->Use();
        }
        if (texture != kSolid) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        // The indices are absolute already: ImGui gives no vertex offsets to a renderer that does
        // not ask for them.
        const std::size_t first = listIndexStart + cmd.IdxOffset;
        // The last argument is a byte offset into the element buffer, so it starts past the
        // vertices.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(vertexBytes + first * sizeof(std::uint32_t)));
        ++drawCount_;
      }
      // Passes over the whole run, even when its clip left nothing to draw.
      c = next;
    }
    // Counts the indices of skipped commands too, since IdxOffset is measured from the list's own
    // start.
    listIndexStart += static_cast<std::size_t>(list.IdxBuffer.Size);
  }
  // The viewport, blend function, culling and depth test settings stay as Draw left them; a caller
  // that needs others must set them again.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace render
