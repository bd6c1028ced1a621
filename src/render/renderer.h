#pragma once

#include <memory>
#include <vector>

#include <epoxy/gl.h>

#include "platform/camera.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace platform {
class Shape;
}

namespace render {

class Mesh;
class ShaderProgram;

/// Draws the shown Shape components of a scene through a camera: the sky first, then the
/// shapes lit by the sun and faded into the sky with distance, then the see-through ones
/// back to front. Needs a current OpenGL 3.3 core context for its whole life.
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
  /// Shape draw calls of the last frame (a gate frame is four).
  int DrawCount() const { return drawCount_; }

 private:
  enum class Mode : GLint { Lit = 0, Unlit = 1, Grid = 2 };

  struct DrawItem {
    platform::Mat4 model;
    platform::Vec4 color;
    const Mesh* mesh;
    Mode mode;
    float distance;  // from the camera, to order the see-through items
  };

  struct SceneUniforms {
    GLint model, normalMatrix, viewProjection, color, mode, cameraPosition, sunDirection, sunColor,
        skyAmbient, groundAmbient, zenith, horizon, belowHorizon, fogDensity, gridSpacing;
  };
  struct SkyUniforms {
    GLint inverseRotationProjection, sunDirection, sunColor, zenith, horizon, belowHorizon;
  };

  Renderer() = default;
  bool Init();
  void Collect(const platform::SceneObject& object, const platform::Mat4& parentWorld);
  void AddShape(const platform::Shape& shape, const platform::Mat4& world);
  void AddItem(const Mesh& mesh, const platform::Mat4& model, const platform::Color& color, Mode mode);
  void DrawSky(const platform::Mat4& view, const platform::Mat4& projection);
  void DrawItems(std::size_t begin, std::size_t end);

  std::unique_ptr<ShaderProgram> sceneProgram_;
  std::unique_ptr<ShaderProgram> skyProgram_;
  SceneUniforms scene_{};
  SkyUniforms sky_{};
  std::unique_ptr<Mesh> box_;
  std::unique_ptr<Mesh> cylinder_;
  std::unique_ptr<Mesh> sphere_;
  std::unique_ptr<Mesh> plane_;
  GLuint emptyVertexArray_ = 0;  // the sky's triangle comes from gl_VertexID alone
  std::vector<DrawItem> items_;  // reused every frame
  platform::Vec3 cameraPosition_{0, 0, 0};
  Lighting lighting_;
  int drawCount_ = 0;
};

}  // namespace render
