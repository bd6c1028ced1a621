#include "render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "platform/log.h"
#include "platform/shape.h"
#include "render/mesh.h"
#include "render/shader_program.h"

namespace render {

using platform::Color;
using platform::Mat4;
using platform::Vec3;
using platform::Vec4;

namespace {

// The sky colour toward a direction, shared by the sky and the fog so that far shapes melt
// into exactly the sky behind them.
constexpr const char* kSkyFunction = R"(
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uBelowHorizon;

vec3 SkyColor(vec3 direction) {
  float h = direction.y;
  vec3 sky = h >= 0.0 ? mix(uHorizon, uZenith, pow(h, 0.55))
                      : mix(uHorizon, uBelowHorizon, smoothstep(0.0, 0.2, -h));
  // A soft glow round the sun.
  float sun = max(dot(direction, uSunDirection), 0.0);
  return sky + uSunColor * (0.25 * pow(sun, 24.0) + 0.6 * pow(sun, 600.0));
}
)";

constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kSceneFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
uniform vec4 uColor;
uniform int uMode;  // 0 lit, 1 unlit, 2 lit ground with a grid
uniform vec3 uCameraPosition;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uFogDensity;
uniform float uGridSpacing;
out vec4 fragColor;

// 1 on a grid line, 0 between; lines fade out where they would be closer than a few pixels
// (far away), which would only shimmer.
float GridLine(vec2 coord, float width) {
  vec2 cell = coord / uGridSpacing;
  vec2 footprint = fwidth(cell);
  vec2 distance = abs(fract(cell - 0.5) - 0.5) / max(footprint, vec2(1e-5));
  float line = 1.0 - min(min(distance.x, distance.y) / width, 1.0);
  return line * (1.0 - smoothstep(0.04, 0.2, max(footprint.x, footprint.y)));
}

void main() {
  if (uMode == 1) {
    fragColor = uColor;
    return;
  }
  vec3 base = uColor.rgb;
  if (uMode == 2) {
    float minor = GridLine(vWorld.xz, 1.0);
    float major = GridLine(vWorld.xz / 5.0, 1.6);
    base *= 1.0 - 0.16 * max(minor, major * 1.6);
  }
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, uSunDirection), 0.0);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, 0.5 + 0.5 * n.y);
  vec3 lit = base * (ambient + uSunColor * diffuse);

  vec3 toFragment = vWorld - uCameraPosition;
  float distance = length(toFragment);
  float fog = 1.0 - exp(-(distance * uFogDensity) * (distance * uFogDensity));
  vec3 sky = SkyColor(toFragment / max(distance, 1e-4));
  fragColor = vec4(mix(lit, sky, fog), uColor.a);
}
)";

// One triangle that covers the screen; each pixel looks up the sky toward its view direction,
// so the horizon stays level in the world when the camera banks.
constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vNdc = corner * 2.0 - 1.0;
  gl_Position = vec4(vNdc, 0.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseRotationProjection;
out vec4 fragColor;
void main() {
  vec4 far = uInverseRotationProjection * vec4(vNdc, 1.0, 1.0);
  fragColor = vec4(SkyColor(normalize(far.xyz / far.w)), 1.0);
}
)";

std::string FragmentSource(const char* body) { return std::string("#version 330 core\n") + kSkyFunction + body; }

void SetColor(GLint location, const Color& c) { glUniform3f(location, c.r, c.g, c.b); }

void FindLastCamera(const platform::SceneObject& object, const platform::Camera*& found) {
  if (!object.Shown()) return;
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
    const auto* camera = dynamic_cast<const platform::Camera*>(&object.ComponentAt(i));
    if (camera && camera->IsOn()) found = camera;
  }
  for (std::size_t i = 0; i < object.ChildCount(); ++i) FindLastCamera(object.Child(i), found);
}

}  // namespace

std::unique_ptr<Renderer> Renderer::Create() {
  if (!SDL_GL_GetCurrentContext()) {
    platform::Log::Error("cannot make the renderer: no current OpenGL context");
    return nullptr;
  }
  std::unique_ptr<Renderer> renderer(new Renderer());
  if (!renderer->Init()) return nullptr;
  return renderer;
}

bool Renderer::Init() {
  std::string error;
  sceneProgram_ = ShaderProgram::Build(kSceneVertex, FragmentSource(kSceneFragment).c_str(), error);
  if (!sceneProgram_) {
    platform::Log::Error("cannot build the shape shader: {}", error);
    return false;
  }
  skyProgram_ = ShaderProgram::Build(kSkyVertex, FragmentSource(kSkyFragment).c_str(), error);
  if (!skyProgram_) {
    platform::Log::Error("cannot build the sky shader: {}", error);
    return false;
  }
  const ShaderProgram& s = *sceneProgram_;
  scene_ = {s.Uniform("uModel"),          s.Uniform("uNormalMatrix"),  s.Uniform("uViewProjection"),
            s.Uniform("uColor"),          s.Uniform("uMode"),          s.Uniform("uCameraPosition"),
            s.Uniform("uSunDirection"),   s.Uniform("uSunColor"),      s.Uniform("uSkyAmbient"),
            s.Uniform("uGroundAmbient"),  s.Uniform("uZenith"),        s.Uniform("uHorizon"),
            s.Uniform("uBelowHorizon"),   s.Uniform("uFogDensity"),    s.Uniform("uGridSpacing")};
  const ShaderProgram& k = *skyProgram_;
  sky_ = {k.Uniform("uInverseRotationProjection"), k.Uniform("uSunDirection"), k.Uniform("uSunColor"),
          k.Uniform("uZenith"), k.Uniform("uHorizon"), k.Uniform("uBelowHorizon")};

  box_ = std::make_unique<Mesh>(MeshData::Box());
  cylinder_ = std::make_unique<Mesh>(MeshData::Cylinder(32));
  sphere_ = std::make_unique<Mesh>(MeshData::Sphere(16, 32));
  plane_ = std::make_unique<Mesh>(MeshData::Plane());
  glGenVertexArrays(1, &emptyVertexArray_);
  items_.reserve(256);

  const GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) {
    platform::Log::Error("cannot make the renderer: OpenGL error 0x{:x}", glError);
    return false;
  }
  return true;
}

Renderer::~Renderer() {
  if (emptyVertexArray_) glDeleteVertexArrays(1, &emptyVertexArray_);
}

const platform::Camera* Renderer::FindActiveCamera(const platform::Scene& scene) {
  const platform::Camera* found = nullptr;
  for (std::size_t i = 0; i < scene.RootCount(); ++i) FindLastCamera(scene.Root(i), found);
  return found;
}

void Renderer::Render(const platform::Scene& scene, const platform::Camera& camera, int width, int height) {
  drawCount_ = 0;
  if (width <= 0 || height <= 0) return;
  const Mat4 view = camera.ViewMatrix();
  const Mat4 projection = camera.ProjectionMatrix();
  cameraPosition_ = Vec3(glm::inverse(view)[3]);

  items_.clear();
  for (std::size_t i = 0; i < scene.RootCount(); ++i) Collect(scene.Root(i), Mat4(1.0f));

  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  DrawSky(view, projection);

  sceneProgram_->Use();
  glUniformMatrix4fv(scene_.viewProjection, 1, GL_FALSE, glm::value_ptr(projection * view));
  glUniform3fv(scene_.cameraPosition, 1, glm::value_ptr(cameraPosition_));
  glUniform3fv(scene_.sunDirection, 1, glm::value_ptr(glm::normalize(lighting_.sunDirection)));
  SetColor(scene_.sunColor, lighting_.sunColor);
  SetColor(scene_.skyAmbient, lighting_.skyAmbient);
  SetColor(scene_.groundAmbient, lighting_.groundAmbient);
  SetColor(scene_.zenith, lighting_.zenith);
  SetColor(scene_.horizon, lighting_.horizon);
  SetColor(scene_.belowHorizon, lighting_.belowHorizon);
  glUniform1f(scene_.fogDensity, lighting_.fogDensity);
  glUniform1f(scene_.gridSpacing, lighting_.gridSpacing);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  // Solid shapes in any order; see-through ones after them, farthest first, without writing
  // depth so that they do not hide each other.
  const auto firstSeeThrough =
      std::partition(items_.begin(), items_.end(), [](const DrawItem& item) { return item.color.w >= 1.0f; });
  std::sort(firstSeeThrough, items_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
  const auto split = static_cast<std::size_t>(firstSeeThrough - items_.begin());
  DrawItems(0, split);
  if (split < items_.size()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawItems(split, items_.size());
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
}

void Renderer::DrawSky(const Mat4& view, const Mat4& projection) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  skyProgram_->Use();
  // Rotation only: the sky is infinitely far, so where the camera stands does not matter.
  const Mat4 inverse = glm::inverse(projection * Mat4(glm::mat3(view)));
  glUniformMatrix4fv(sky_.inverseRotationProjection, 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3fv(sky_.sunDirection, 1, glm::value_ptr(glm::normalize(lighting_.sunDirection)));
  SetColor(sky_.sunColor, lighting_.sunColor);
  SetColor(sky_.zenith, lighting_.zenith);
  SetColor(sky_.horizon, lighting_.horizon);
  SetColor(sky_.belowHorizon, lighting_.belowHorizon);
  glBindVertexArray(emptyVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void Renderer::DrawItems(std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    const DrawItem& item = items_[i];
    const glm::mat3 linear(item.model);
    // A mirroring scale turns every triangle over; keep the outside the front.
    glFrontFace(glm::determinant(linear) < 0 ? GL_CW : GL_CCW);
    const glm::mat3 normalMatrix = glm::inverseTranspose(linear);
    glUniformMatrix4fv(scene_.model, 1, GL_FALSE, glm::value_ptr(item.model));
    glUniformMatrix3fv(scene_.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4fv(scene_.color, 1, glm::value_ptr(item.color));
    glUniform1i(scene_.mode, static_cast<GLint>(item.mode));
    item.mesh->Draw();
    ++drawCount_;
  }
}

void Renderer::Collect(const platform::SceneObject& object, const Mat4& parentWorld) {
  if (!object.Shown()) return;
  // The same product as SceneObject::WorldMatrix, built once per object on the way down.
  const Mat4 world = parentWorld * object.LocalMatrix();
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
    if (const auto* shape = dynamic_cast<const platform::Shape*>(&object.ComponentAt(i))) AddShape(*shape, world);
  }
  for (std::size_t i = 0; i < object.ChildCount(); ++i) Collect(object.Child(i), world);
}

void Renderer::AddShape(const platform::Shape& shape, const Mat4& world) {
  using Kind = platform::Shape::Kind;
  const Vec3& size = shape.size;
  const Mode lit = shape.unlit ? Mode::Unlit : Mode::Lit;
  switch (shape.kind) {
    case Kind::Box:
      AddItem(*box_, glm::scale(world, size), shape.color, lit);
      break;
    case Kind::Cylinder:
      AddItem(*cylinder_, glm::scale(world, Vec3(size.x, size.y, size.x)), shape.color, lit);
      break;
    case Kind::Sphere:
      AddItem(*sphere_, glm::scale(world, Vec3(size.x)), shape.color, lit);
      break;
    case Kind::Ground:
      AddItem(*plane_, glm::scale(world, Vec3(size.x, 1, size.z)), shape.color,
              shape.unlit ? Mode::Unlit : Mode::Grid);
      break;
    case Kind::GateFrame: {
      // Four bars, so the bars keep their thickness whatever the frame's width and height.
      const float w = size.x;
      const float h = size.y;
      const float t = std::min({shape.thickness, w * 0.5f, h * 0.5f});
      if (t <= 0) break;
      const auto bar = [&](const Vec3& centre, const Vec3& extent) {
        AddItem(*box_, glm::scale(glm::translate(world, centre), extent), shape.color, lit);
      };
      bar({0, (h - t) * 0.5f, 0}, {w, t, size.z});
      bar({0, (t - h) * 0.5f, 0}, {w, t, size.z});
      if (h - 2 * t > 0) {
        bar({(t - w) * 0.5f, 0, 0}, {t, h - 2 * t, size.z});
        bar({(w - t) * 0.5f, 0, 0}, {t, h - 2 * t, size.z});
      }
      break;
    }
  }
}

void Renderer::AddItem(const Mesh& mesh, const Mat4& model, const Color& color, Mode mode) {
  // A flat or empty shape has nothing to show and no normal matrix.
  if (std::abs(glm::determinant(glm::mat3(model))) < 1e-12f) return;
  const float distance = glm::length(Vec3(model[3]) - cameraPosition_);
  items_.push_back({model, Vec4(color.r, color.g, color.b, color.a), &mesh, mode, distance});
}

}  // namespace render
