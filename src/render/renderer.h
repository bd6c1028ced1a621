#pragma once

#include <memory>

#include <epoxy/gl.h>

#include "platform/scene/camera.h"
#include "platform/core/math.h"
#include "platform/scene/scene.h"
#include "render/visible_set.h"

namespace render {

class BatchStream;
class Mesh;
class ShaderProgram;

/// Draws the shown Shape components of a scene through a camera, and the shadows of its
/// BlobShadow casters. What the camera cannot see (outside the view, hidden by the fog, or under
/// a pixel) is left out (VisibleSet); what is left is placed in the world in one stream of
/// triangles (BatchStream) and drawn one call per program and pass: the solid shapes, the
/// shadows laid on them, the sky behind whatever is still uncovered, then the see-through shapes
/// back to front. The camera's hidden object is not drawn (a first-person camera does not see
/// its own drone). Needs a current OpenGL 3.3 core context for its whole life.
class Renderer {
 public:
  /// The sun, the ambient light, the sky gradient and the fog.
  struct Lighting {
    /// Direction toward the sun: high, and behind a player who faces +z, so gate fronts are lit.
    platform::Vec3 sunDirection = glm::normalize(platform::Vec3(-0.35f, 0.85f, -0.45f));
    platform::Color sunColor{0.78f, 0.74f, 0.66f, 1};
    /// Ambient light from above and from below: faces that point up get the first.
    platform::Color skyAmbient{0.46f, 0.50f, 0.58f, 1};
    platform::Color groundAmbient{0.36f, 0.34f, 0.31f, 1};
    platform::Color zenith{0.20f, 0.42f, 0.82f, 1};
    platform::Color horizon{0.76f, 0.85f, 0.94f, 1};
    platform::Color belowHorizon{0.60f, 0.66f, 0.70f, 1};
    /// Fog thickness per scene unit: far shapes take the colour of the sky behind them.
    float fogDensity = 0.0045f;
    /// Distance between the ground's grid lines, in scene units.
    float gridSpacing = 2.0f;
  };

  /// Builds the programs and meshes in the current context; null (with the reason logged)
  /// when there is no context or a shader does not build.
  static std::unique_ptr<Renderer> Create();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Draws one frame into the bound framebuffer, over a viewport of width x height pixels.
  /// The camera's own aspect is used: it follows platform::Screen unless SetPixelSize was called.
  void Render(const platform::Scene& scene, const platform::Camera& camera, int width, int height);

  /// The camera a frame is seen through: the last camera that is on (shown), in scene order
  /// (depth-first, parents before children), or null.
  static const platform::Camera* FindActiveCamera(const platform::Scene& scene);

  Lighting& GetLighting() { return lighting_; }
  const Lighting& GetLighting() const { return lighting_; }
  /// Draw calls of the last frame, the sky's included.
  int DrawCount() const { return drawCount_; }
  /// What the last frame drew: its shapes (a gate frame is four bars) and its shadows.
  const VisibleSet& LastFrame() const { return visible_; }

 private:
  Renderer() = default;
  bool Init();
  void DrawBatches(std::size_t begin, std::size_t end);
  void DrawSky();

  std::unique_ptr<ShaderProgram> shapePrograms_[VisibleSet::kPixelKinds];
  std::unique_ptr<ShaderProgram> skyProgram_;
  std::unique_ptr<ShaderProgram> sunProgram_;
  std::unique_ptr<BatchStream> stream_;
  std::unique_ptr<Mesh> sky_;
  GLuint emptyVertexArray_ = 0;  // the sun's rectangle comes from gl_VertexID alone
  bool sunInView_ = false;
  VisibleSet visible_;
  Lighting lighting_;
  int drawCount_ = 0;
};

}  // namespace render
