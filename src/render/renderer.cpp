#include "render/renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "render/batch_stream.h"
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

// The per-frame block and the sky colour toward a direction. The sky's dome and the shapes' fog
// both take it per vertex (the sun's disc per pixel, round the sun), so far shapes melt into the
// sky behind them.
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
// on, for each of the million pixels. The two programs (see VisibleSet::Pixels) differ in what is
// left to the pixels: nothing (PLAIN), or the ground's grid (GRID).
constexpr const char* kSceneVertex = R"(
layout(location = 0) in vec3 aPosition;  // in the world: see BatchStream
layout(location = 1) in vec4 aNormal;    // w: the look bits
layout(location = 2) in vec4 aColor;
#if defined(GRID)
out vec3 vColor;
out vec2 vCell;
#else
out vec4 vColor;
#endif

void main() {
  vec3 world = aPosition;
  int look = int(aNormal.w);
  vec3 n = normalize(aNormal.xyz);
  vec3 away = world - uCameraPosition.xyz;
  vec3 direction = away / max(length(away), 1e-4);

  vec3 color = aColor.rgb;
  float alpha = aColor.a;
  if ((look & kSoft) != 0) {
    // Haze scatters the light: bright all over, a little greyer underneath (its fading towards
    // the outline is in its colour's alpha already).
    float diffuse = max(dot(n, uSunDirection.xyz), 0.0);
    color *= 0.74 + 0.2 * (0.5 + 0.5 * n.y) + 0.16 * diffuse;
  } else if ((look & (kUnlit | kShadow)) == 0) {
    float diffuse = max(dot(n, uSunDirection.xyz), 0.0);
    vec3 ambient = mix(uGroundAmbient.rgb, uSkyAmbient.rgb, 0.5 + 0.5 * n.y);
    color *= ambient + uSunColor.rgb * diffuse;
  }

  // Far shapes take the colour of the sky behind them: 1 - e^-(distance x density)^2, with no
  // square root (uFog.z is density^2 / ln 2); a shadow thins out instead. What is drawn unlit
  // has no fog.
  float fog = (look & kUnlit) != 0 ? 0.0 : 1.0 - exp2(-dot(away, away) * uFog.z);
  if ((look & kShadow) != 0) {
    alpha *= 1.0 - fog;
  } else {
    color = mix(color, SkyColor(direction), fog);
  }

#if defined(GRID)
  vColor = color;
  vCell = world.xz / uFog.y;
#else
  vColor = vec4(color, alpha);
#endif
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

constexpr const char* kSceneFragment = R"(
#if defined(GRID)
in vec3 vColor;
in vec2 vCell;
#else
in vec4 vColor;
#endif
out vec4 fragColor;

#if defined(GRID)
// How much of a grid line covers the pixel, 0 to 1.6, in cells of the grid's spacing: minor lines
// every cell, major ones every fifth and stronger; lines fade out where they would be closer than
// a few pixels (far away), which would only shimmer. Both share one footprint, worked out once;
// the fades are straight ramps, cheaper than smooth ones and no different to the eye.
float GridLines(vec2 cell) {
  vec2 footprint = max(fwidth(cell), vec2(1e-5));
  vec2 perPixel = 1.0 / footprint;
  vec2 minor = abs(fract(cell - 0.5) - 0.5) * perPixel;
  vec2 major = abs(fract(cell * 0.2 - 0.5) - 0.5) * perPixel;
  float widest = max(footprint.x, footprint.y);
  // Minor lines from 0.04 to 0.2 cells a pixel, major ones from 0.2 to 1.
  vec2 fade = clamp(vec2(1.25) - widest * vec2(6.25, 1.25), 0.0, 1.0);
  float minorLine = max(1.0 - min(minor.x, minor.y), 0.0) * fade.x;
  float majorLine = max(1.6 - 5.0 * min(major.x, major.y), 0.0) * fade.y;
  return max(minorLine, majorLine);
}
#endif

void main() {
#if defined(GRID)
  fragColor = vec4(vColor * (1.0 - 0.16 * GridLines(vCell)), 1.0);
#else
  fragColor = vColor;
#endif
}
)";

// The sky: a dome round the camera in rings of height, drawn at the far plane, so the depth test
// leaves it only the pixels nothing else covered; the horizon stays level in the world when the
// camera banks. Its few large triangles carry the gradient in their vertices: a pixel only blends
// its corners, the least the software renderer can do for a pixel. Only its rings above where the
// ground hides the sky are drawn: the software renderer pays for every pixel a triangle covers,
// even those the depth test then turns away. The rings under the horizon are close enough for
// that to leave out most of what the ground covers (their colour is the same from -0.2 down).
constexpr float kDomeHeights[] = {-1.0f,  -0.6f,  -0.3f,  -0.15f, -0.05f, 0.0f,
                                  0.015f, 0.05f,  0.12f,  0.25f,  0.45f,  0.7f, 1.0f};
constexpr int kDomeSegments = 12;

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

/// The part of the screen that the sun's glow may reach, -1 to 1 from (x, y) to (z, w); empty
/// (z <= x) when the sun is far out of view.
Vec4 SunRect(const Mat4& inverseRotationProjection, const Vec3& sunDirection) {
  // The glow fades out within 35 degrees of the sun. Points on a grid over the screen that look
  // within that reach, and a grid step round them, are the part to light.
  constexpr int kSteps = 16;
  constexpr float kStep = 2.0f / kSteps;
  const float reach = std::cos(35 * platform::math::kDegToRad);
  const Vec3 sun = glm::normalize(sunDirection);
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

FrameUniforms FrameFor(const platform::Camera& camera, const Renderer::Lighting& lighting) {
  const Mat4 view = camera.ViewMatrix();
  const Mat4 projection = camera.ProjectionMatrix();
  FrameUniforms frame;
  frame.viewProjection = projection * view;
  // Rotation only: the sky is infinitely far, so where the camera stands does not matter.
  frame.rotationProjection = projection * Mat4(glm::mat3(view));
  frame.inverseRotationProjection = glm::inverse(frame.rotationProjection);
  frame.cameraPosition = Vec4(camera.Position(), 1);
  frame.sunDirection = Vec4(glm::normalize(lighting.sunDirection), 0);
  frame.sunColor = Rgb(lighting.sunColor);
  frame.skyAmbient = Rgb(lighting.skyAmbient);
  frame.groundAmbient = Rgb(lighting.groundAmbient);
  frame.zenith = Rgb(lighting.zenith);
  frame.horizon = Rgb(lighting.horizon);
  frame.belowHorizon = Rgb(lighting.belowHorizon);
  frame.fog = Vec4(lighting.fogDensity, lighting.gridSpacing, lighting.fogDensity * lighting.fogDensity / std::log(2.0f),
                   0);
  frame.sun = SunRect(frame.inverseRotationProjection, lighting.sunDirection);
  return frame;
}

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
  const std::pair<Pixels, const char*> variants[] = {{Pixels::Grid, "GRID"}, {Pixels::Plain, "PLAIN"}};
  for (const auto& [pixels, define] : variants) {
    auto& program = shapePrograms_[static_cast<int>(pixels)];
    program = BuildProgram(kSceneVertex, kSceneFragment, "shape", define);
    if (!program) return false;
  }
  skyProgram_ = BuildProgram(kSkyVertex, kSkyFragment, "sky");
  sunProgram_ = BuildProgram(kSunVertex, kSunFragment, "sun");
  if (!skyProgram_ || !sunProgram_) return false;

  stream_ = std::make_unique<BatchStream>(sizeof(FrameUniforms));
  glGenVertexArrays(1, &emptyVertexArray_);
  sky_ = std::make_unique<Mesh>(MeshData::Dome(kDomeHeights, kDomeSegments));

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
  visible_.SetFogDensity(lighting_.fogDensity);
  visible_.SetGridSpacing(lighting_.gridSpacing);
  visible_.Build(scene, camera);
  stream_->Fill(visible_, camera.Position());
  const FrameUniforms frame = FrameFor(camera, lighting_);
  sunInView_ = frame.sun.z > frame.sun.x;
  stream_->Upload(&frame, kFrameBinding);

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
  glBindVertexArray(0);
}

void Renderer::DrawBatches(std::size_t begin, std::size_t end) {
  const auto& batches = visible_.Batches();
  for (std::size_t i = begin; i < end; ++i) {
    shapePrograms_[static_cast<int>(batches[i].pixels)]->Use();
    stream_->Draw(i);
    ++drawCount_;
  }
}

void Renderer::DrawSky() {
  glDisable(GL_CULL_FACE);
  skyProgram_->Use();
  // From the highest ring at or below where the ground's cover begins: a ring's edges between
  // its corners dip lower still, never higher.
  const float hiddenBelow = visible_.SkyHiddenBelow();
  std::size_t firstRing = 0;
  while (firstRing + 2 < std::size(kDomeHeights) && kDomeHeights[firstRing + 1] <= hiddenBelow) ++firstRing;
  const auto perRing = static_cast<GLsizei>(kDomeSegments * 6);
  const auto first = static_cast<GLsizei>(firstRing) * perRing;
  sky_->Draw(first, sky_->IndexCount() - first);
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
