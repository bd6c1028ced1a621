#include "render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/scene_object.h"
#include "render/mesh.h"
#include "render/shader_program.h"

namespace render {

using platform::Color;
using platform::Mat4;
using platform::Vec3;
using platform::Vec4;

namespace {

/// What every program reads once a frame, in the std140 layout of the block "Frame".
struct FrameUniforms {
  Mat4 viewProjection;
  Mat4 rotationProjection;         // the sky's: the camera turned, but at the origin
  Mat4 inverseRotationProjection;  // view directions from points on the screen
  Vec4 cameraPosition;
  Vec4 sunDirection;
  Vec4 sunColor;
  Vec4 skyAmbient;
  Vec4 groundAmbient;
  Vec4 zenith;
  Vec4 horizon;
  Vec4 belowHorizon;
  Vec4 fog;  // x: density, y: grid spacing, z: density^2 / ln 2
  Vec4 sun;  // the part of the screen round the sun: from x, y to z, w
};

constexpr GLuint kFrameBinding = 0;

// The per-frame block and the sky colour toward a direction. The sky calls it per pixel, the
// shapes per vertex for their fog, so far shapes melt into the sky behind them.
constexpr const char* kCommon = R"(
layout(std140) uniform Frame {
  mat4 uViewProjection;
  mat4 uRotationProjection;
  mat4 uInverseRotationProjection;
  vec4 uCameraPosition;
  vec4 uSunDirection;
  vec4 uSunColor;
  vec4 uSkyAmbient;
  vec4 uGroundAmbient;
  vec4 uZenith;
  vec4 uHorizon;
  vec4 uBelowHorizon;
  vec4 uFog;
  vec4 uSun;
};

const int kUnlit = 1;
const int kGrid = 2;
const int kSoft = 4;
const int kShadow = 8;

// The sky's gradient from the horizon up and down: smooth enough to be worked out per vertex.
vec3 SkyGradient(vec3 direction) {
  float h = direction.y;
  return h >= 0.0 ? mix(uHorizon.rgb, uZenith.rgb, sqrt(h))
                  : mix(uHorizon.rgb, uBelowHorizon.rgb, smoothstep(0.0, 0.2, -h));
}

// The sun's soft glow and its bright disc, s being the cosine of the angle from the sun: the
// glow is gone beyond 35 degrees. Powers by squaring, far cheaper than pow() for the software
// renderer.
vec3 SunLight(float s) {
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
  float s512 = s64 * s64 * s64 * s64 * s64 * s64 * s64 * s64;
  return uSunColor.rgb * (0.25 * s16 * s8 + 0.6 * s512 * s64 * s16 * s8);
}

vec3 SkyColor(vec3 direction) {
  return SkyGradient(direction) + SunLight(max(dot(direction, uSunDirection.xyz), 0.0));
}
)";

// Light, the fog and the soft outline are worked out per vertex, and the pixel shaders do as
// little as they can: the software renderer pays for every instruction and every value passed
// on, for each of the million pixels. The programs (see VisibleSet::Pixels) differ in what
// is left to the pixels: nothing (PLAIN), the ground's grid (GRID), the fog of shapes too large
// for the fog to follow their vertices (FOG_PER_PIXEL), or a shadow's round edge (SHADOW).
constexpr const char* kSceneVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aNormal0;  // w: the look bits
layout(location = 7) in vec4 aNormal1;
layout(location = 8) in vec4 aNormal2;
layout(location = 9) in vec4 aColor;
#if defined(GRID)
out vec3 vColor;
out vec2 vCell;
#else
out vec4 vColor;
#endif
#if defined(FOG_PER_PIXEL)
out vec3 vAway;
out vec3 vFogColor;
#endif
#if defined(SHADOW)
out vec2 vLocal;
#endif

void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  int look = int(aNormal0.w);
  mat3 normalMatrix = mat3(aNormal0.xyz, aNormal1.xyz, aNormal2.xyz);
  vec3 n = normalize(normalMatrix * aNormal);
  vec3 away = world.xyz - uCameraPosition.xyz;
  vec3 direction = away / max(length(away), 1e-4);

  vec3 color = aColor.rgb;
  float alpha = aColor.a;
  if ((look & kSoft) != 0) {
    // Haze scatters the light: bright all over, a little greyer underneath, and thinning out
    // towards its outline. Measured in the unit mesh's own space (the view direction there is
    // the world's times the inverse of the model's linear part, the normal matrix transposed),
    // so a long cloud fades at its ends as much as at its sides.
    float diffuse = max(dot(n, uSunDirection.xyz), 0.0);
    color *= 0.74 + 0.2 * (0.5 + 0.5 * n.y) + 0.16 * diffuse;
    alpha *= smoothstep(0.0, 1.0, abs(dot(normalize(aNormal), normalize(direction * normalMatrix))));
  } else if ((look & (kUnlit | kShadow)) == 0) {
    float diffuse = max(dot(n, uSunDirection.xyz), 0.0);
    vec3 ambient = mix(uGroundAmbient.rgb, uSkyAmbient.rgb, 0.5 + 0.5 * n.y);
    color *= ambient + uSunColor.rgb * diffuse;
  }

  // Far shapes take the colour of the sky behind them: 1 - e^-(distance x density)^2, with no
  // square root (uFog.z is density^2 / ln 2). What is drawn unlit has no fog.
#if defined(FOG_PER_PIXEL)
  vAway = away;
  vFogColor = SkyColor(direction);
#else
  float fog = (look & kUnlit) != 0 ? 0.0 : 1.0 - exp2(-dot(away, away) * uFog.z);
#if defined(SHADOW)
  alpha *= 1.0 - fog;
#else
  color = mix(color, SkyColor(direction), fog);
#endif
#endif

#if defined(GRID)
  vColor = color;
  vCell = world.xz / uFog.y;
#else
  vColor = vec4(color, alpha);
#endif
#if defined(SHADOW)
  vLocal = aPosition.xz * 2.0;
#endif
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kSceneFragment = R"(
#if defined(GRID)
in vec3 vColor;
in vec2 vCell;
#else
in vec4 vColor;
#endif
#if defined(FOG_PER_PIXEL)
in vec3 vAway;
in vec3 vFogColor;
#endif
#if defined(SHADOW)
in vec2 vLocal;
#endif
out vec4 fragColor;

#if defined(GRID)
// How much of a grid line covers the pixel, 0 to 1, in cells of the grid's spacing: minor lines
// every cell, major ones every fifth; lines fade out where they would be closer than a few pixels
// (far away), which would only shimmer. Both share one footprint, worked out once.
float GridLines(vec2 cell) {
  vec2 footprint = max(fwidth(cell), vec2(1e-5));
  vec2 perPixel = 1.0 / footprint;
  vec2 minor = abs(fract(cell - 0.5) - 0.5) * perPixel;
  vec2 major = abs(fract(cell * 0.2 - 0.5) - 0.5) * (5.0 / 1.6) * perPixel;
  float widest = max(footprint.x, footprint.y);
  float minorLine = (1.0 - min(min(minor.x, minor.y), 1.0)) * (1.0 - smoothstep(0.04, 0.2, widest));
  float majorLine = (1.0 - min(min(major.x, major.y), 1.0)) * (1.0 - smoothstep(0.2, 1.0, widest));
  return max(minorLine, majorLine * 1.6);
}
#endif

void main() {
#if defined(GRID)
  fragColor = vec4(vColor * (1.0 - 0.16 * GridLines(vCell)), 1.0);
#elif defined(FOG_PER_PIXEL)
  float fog = 1.0 - exp2(-dot(vAway, vAway) * uFog.z);
  fragColor = vec4(mix(vColor.rgb, vFogColor, fog), vColor.a);
#elif defined(SHADOW)
  // Darkest in the middle, gone at the rim.
  fragColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.25, 1.0, length(vLocal))));
#else
  fragColor = vColor;
#endif
}
)";

// The sky: a dome round the camera in rings of height, drawn at the far plane, so the depth test
// leaves it only the pixels nothing else covered; the horizon stays level in the world when the
// camera banks. Its few large triangles carry the gradient in their vertices: a pixel only blends
// its corners, the least the software renderer can do for a pixel.
constexpr float kDomeHeights[] = {-1.0f, -0.2f, -0.1f, -0.04f, 0.0f, 0.015f, 0.05f,
                                  0.12f, 0.25f,  0.45f, 0.7f,   0.9f,  1.0f};
constexpr int kDomeSegments = 16;

constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec3 aPosition;
out vec3 vColor;
void main() {
  vColor = SkyGradient(aPosition);
  gl_Position = uRotationProjection * vec4(aPosition, 1.0);
  gl_Position.z = gl_Position.w;
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// The sun's glow is too small for the dome's vertices: the part of the screen round the sun
// (uSun: from x, y to z, w, -1 to 1) gets it added, when the sun is near the view.
constexpr const char* kSunVertex = R"(
out vec4 vFar;
void main() {
  const vec2 kCorners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
  vec2 ndc = mix(uSun.xy, uSun.zw, kCorners[gl_VertexID]);
  // Linear in screen space before the division, so interpolating it is exact.
  vFar = uInverseRotationProjection * vec4(ndc, 1.0, 1.0);
  gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

constexpr const char* kSunFragment = R"(
in vec4 vFar;
out vec4 fragColor;
void main() {
  vec3 direction = normalize(vFar.xyz / vFar.w);
  fragColor = vec4(SunLight(max(dot(direction, uSunDirection.xyz), 0.0)), 1.0);
}
)";

Vec4 Rgb(const Color& c) { return Vec4(c.r, c.g, c.b, 1); }

void FindLastCamera(const platform::SceneObject& object, const platform::Camera*& found) {
  if (!object.Shown()) return;
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
    const auto* camera = dynamic_cast<const platform::Camera*>(&object.ComponentAt(i));
    if (camera && camera->IsOn()) found = camera;
  }
  for (std::size_t i = 0; i < object.ChildCount(); ++i) FindLastCamera(object.Child(i), found);
}

std::unique_ptr<ShaderProgram> BuildProgram(const char* vertex, const char* fragment, const char* what,
                                            const char* define = nullptr) {
  std::string error;
  const std::string head = std::string("#version 330 core\n") + (define ? std::string("#define ") + define + "\n" : "");
  const std::string vertexSource = head + kCommon + vertex;
  const std::string fragmentSource = head + kCommon + fragment;
  auto program = ShaderProgram::Build(vertexSource.c_str(), fragmentSource.c_str(), error);
  if (!program) {
    platform::Log::Error("cannot build the {} shader: {}", what, error);
    return nullptr;
  }
  program->BindUniformBlock("Frame", kFrameBinding);
  return program;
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
  using Pixels = VisibleSet::Pixels;
  const std::pair<Pixels, const char*> variants[] = {{Pixels::Grid, "GRID"},
                                                     {Pixels::Plain, "PLAIN"},
                                                     {Pixels::FogPerPixel, "FOG_PER_PIXEL"},
                                                     {Pixels::Shadow, "SHADOW"}};
  for (const auto& [pixels, define] : variants) {
    auto& program = shapePrograms_[static_cast<int>(pixels)];
    program = BuildProgram(kSceneVertex, kSceneFragment, "shape", define);
    if (!program) return false;
  }
  skyProgram_ = BuildProgram(kSkyVertex, kSkyFragment, "sky");
  sunProgram_ = BuildProgram(kSunVertex, kSunFragment, "sun");
  if (!skyProgram_ || !sunProgram_) return false;

  using Kind = VisibleSet::MeshKind;
  meshes_[static_cast<int>(Kind::Box)] = std::make_unique<Mesh>(MeshData::Box());
  meshes_[static_cast<int>(Kind::Cylinder)] = std::make_unique<Mesh>(MeshData::Cylinder(32));
  meshes_[static_cast<int>(Kind::CoarseCylinder)] = std::make_unique<Mesh>(MeshData::Cylinder(12));
  meshes_[static_cast<int>(Kind::Sphere)] = std::make_unique<Mesh>(MeshData::Sphere(16, 32));
  meshes_[static_cast<int>(Kind::CoarseSphere)] = std::make_unique<Mesh>(MeshData::Sphere(8, 14));
  meshes_[static_cast<int>(Kind::Plane)] = std::make_unique<Mesh>(MeshData::Plane(16));
  glGenBuffers(1, &frameBuffer_);
  glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameUniforms), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glGenBuffers(1, &instanceBuffer_);
  glGenVertexArrays(1, &emptyVertexArray_);
  sky_ = std::make_unique<Mesh>(MeshData::Dome(kDomeHeights, kDomeSegments), false);

  const GLenum glError = glGetError();
  if (glError != GL_NO_ERROR) {
    platform::Log::Error("cannot make the renderer: OpenGL error 0x{:x}", glError);
    return false;
  }
  return true;
}

Renderer::~Renderer() {
  if (emptyVertexArray_) glDeleteVertexArrays(1, &emptyVertexArray_);
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (frameBuffer_) glDeleteBuffers(1, &frameBuffer_);
}

const platform::Camera* Renderer::FindActiveCamera(const platform::Scene& scene) {
  const platform::Camera* found = nullptr;
  for (std::size_t i = 0; i < scene.RootCount(); ++i) FindLastCamera(scene.Root(i), found);
  return found;
}

void Renderer::Render(const platform::Scene& scene, const platform::Camera& camera, int width, int height) {
  drawCount_ = 0;
  if (width <= 0 || height <= 0) return;
  visible_.SetFogDensity(lighting_.fogDensity);
  visible_.Build(scene, camera);
  UploadFrame(camera);
  UploadInstances();

  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  DrawBatches(0, visible_.FirstShadowBatch());

  // Shadows lie on what was just drawn: blended, and pulled forward so they win the depth test.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -2);
  DrawBatches(visible_.FirstShadowBatch(), visible_.FirstSeeThroughBatch());
  glDisable(GL_POLYGON_OFFSET_FILL);

  glDisable(GL_BLEND);
  DrawSky();

  // See-through shapes over everything, farthest first, without writing depth so that they
  // do not hide each other.
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  DrawBatches(visible_.FirstSeeThroughBatch(), visible_.Batches().size());

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glFrontFace(GL_CCW);
  glBindVertexArray(0);
}

void Renderer::UploadFrame(const platform::Camera& camera) {
  const Mat4 view = camera.ViewMatrix();
  const Mat4 projection = camera.ProjectionMatrix();
  FrameUniforms frame;
  frame.viewProjection = projection * view;
  // Rotation only: the sky is infinitely far, so where the camera stands does not matter.
  frame.rotationProjection = projection * Mat4(glm::mat3(view));
  frame.inverseRotationProjection = glm::inverse(frame.rotationProjection);
  frame.cameraPosition = Vec4(camera.Position(), 1);
  frame.sunDirection = Vec4(glm::normalize(lighting_.sunDirection), 0);
  frame.sunColor = Rgb(lighting_.sunColor);
  frame.skyAmbient = Rgb(lighting_.skyAmbient);
  frame.groundAmbient = Rgb(lighting_.groundAmbient);
  frame.zenith = Rgb(lighting_.zenith);
  frame.horizon = Rgb(lighting_.horizon);
  frame.belowHorizon = Rgb(lighting_.belowHorizon);
  frame.fog = Vec4(lighting_.fogDensity, lighting_.gridSpacing,
                   lighting_.fogDensity * lighting_.fogDensity / std::log(2.0f), 0);
  frame.sun = SunRect(frame.inverseRotationProjection);
  sunInView_ = frame.sun.z > frame.sun.x;
  glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(frame), &frame);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBinding, frameBuffer_);
}

void Renderer::UploadInstances() {
  const auto& instances = visible_.Instances();
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  if (instances.size() > instanceCapacity_) {
    // Room to grow, so a few more shapes in view next frame need no new storage.
    instanceCapacity_ = std::max<std::size_t>(instances.size() * 3 / 2, 256);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(VisibleSet::Instance)), nullptr,
                 GL_STREAM_DRAW);
  }
  if (!instances.empty()) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances.size() * sizeof(VisibleSet::Instance)),
                    instances.data());
  }
}

void Renderer::DrawBatches(std::size_t begin, std::size_t end) {
  const auto& batches = visible_.Batches();
  for (std::size_t i = begin; i < end; ++i) {
    const VisibleSet::Batch& batch = batches[i];
    // A mirroring scale turns every triangle over; keep the outside the front.
    glFrontFace(batch.mirrored ? GL_CW : GL_CCW);
    shapePrograms_[static_cast<int>(batch.pixels)]->Use();
    meshes_[static_cast<int>(batch.mesh)]->DrawInstances(instanceBuffer_, batch.first, batch.count);
    ++drawCount_;
  }
}

Vec4 Renderer::SunRect(const Mat4& inverseRotationProjection) const {
  // The glow fades out within 35 degrees of the sun. Points on a grid over the screen that look
  // within that reach, and a grid step round them, are the part to light.
  constexpr int kSteps = 16;
  constexpr float kStep = 2.0f / kSteps;
  const float reach = std::cos(35 * platform::math::kDegToRad);
  const Vec3 sun = glm::normalize(lighting_.sunDirection);
  Vec4 rect(INFINITY, INFINITY, -INFINITY, -INFINITY);
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const float x = -1 + kStep * static_cast<float>(i), y = -1 + kStep * static_cast<float>(j);
      const Vec4 far = inverseRotationProjection * Vec4(x, y, 1, 1);
      if (glm::dot(glm::normalize(Vec3(far) / far.w), sun) < reach) continue;
      rect = Vec4(std::min(rect.x, x), std::min(rect.y, y), std::max(rect.z, x), std::max(rect.w, y));
    }
  }
  if (rect.z < rect.x) return Vec4(0);
  return glm::clamp(rect + Vec4(-kStep, -kStep, kStep, kStep), Vec4(-1), Vec4(1));
}

void Renderer::DrawSky() {
  glDisable(GL_CULL_FACE);
  skyProgram_->Use();
  sky_->Draw();
  ++drawCount_;
  if (!sunInView_) return;
  // Added to the sky: light only brightens.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  sunProgram_->Use();
  glBindVertexArray(emptyVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  ++drawCount_;
}

}  // namespace render
