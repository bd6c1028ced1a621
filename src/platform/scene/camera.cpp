#include "platform/scene/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "platform/core/screen.h"

namespace platform {

namespace {
// NaN fails the test too. 0 or 180 would make a degenerate projection.
bool Usable(float degrees) { return degrees > 0 && degrees < 180; }
}  // namespace

float Camera::FieldOfView() const {
  if (horizontalFieldOfView_ <= 0) return fieldOfView_;
  const float aspect = Aspect();
  if (horizontalFieldOfView_ != fovHorizontal_ || aspect != fovAspect_) {
    fovFromHorizontal_ = math::VerticalFov(horizontalFieldOfView_, aspect);
    fovHorizontal_ = horizontalFieldOfView_;
    fovAspect_ = aspect;
  }
  return fovFromHorizontal_;
}

void Camera::SetFieldOfView(float degrees) {
  if (!Usable(degrees)) {
    Log::Warning("Camera: refused field of view {}; it stays {}", degrees, FieldOfView());
    return;
  }
  fieldOfView_ = degrees;
  horizontalFieldOfView_ = 0;
}

void Camera::SetHorizontalFieldOfView(float degrees) {
  if (!Usable(degrees)) {
    Log::Warning("Camera: refused horizontal field of view {}; the view stays as it was", degrees);
    return;
  }
  horizontalFieldOfView_ = degrees;
}

void Camera::SetClipDistances(float nearDistance, float farDistance) {
  if (!(nearDistance > 0 && farDistance > nearDistance && std::isfinite(farDistance))) {
    Log::Warning("Camera: refused clip distances {} to {}; they stay {} to {}", nearDistance, farDistance, near_,
                 far_);
    return;
  }
  near_ = nearDistance;
  far_ = farDistance;
}

void Camera::SetPixelSize(int width, int height) {
  pixelWidth_ = std::max(width, 1);
  pixelHeight_ = std::max(height, 1);
}

void Camera::SetHiddenObject(const SceneObject* object) { hiddenObject_ = object; }

int Camera::PixelWidth() const { return pixelWidth_ > 0 ? pixelWidth_ : Screen::Width(); }

int Camera::PixelHeight() const { return pixelHeight_ > 0 ? pixelHeight_ : Screen::Height(); }

float Camera::Aspect() const { return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight()); }

Vec3 Camera::Position() const { return Object().Position(); }

Vec3 Camera::Forward() const { return glm::normalize(Object().Forward()); }

Mat4 Camera::ViewMatrix() const {
  // The object's own up, not the world's: a camera looking straight up or down stays defined,
  // and a banked drone banks the view.
  const Vec3 eye = Position();
  return glm::lookAtLH(eye, eye + Forward(), Object().Up());
}

Mat4 Camera::ProjectionMatrix() const {
  const float fov = FieldOfView(), aspect = Aspect();
  Projection& p = projection_;
  if (fov != p.fov || aspect != p.aspect || near_ != p.nearClip || far_ != p.farClip) {
    p = {fov, aspect, near_, far_, glm::perspectiveLH_NO(fov * math::kDegToRad, aspect, near_, far_)};
  }
  return p.matrix;
}

float Camera::TanHalfFov() const {
  const float fov = FieldOfView();
  if (fov != tanFov_) {
    tanHalf_ = std::tan(fov * math::kDegToRad / 2);
    tanFov_ = fov;
  }
  return tanHalf_;
}

std::array<Plane, 4> Camera::SidePlanes() const {
  // Built from the angles rather than read off the projection matrix: at a far / near ratio of
  // 10000 the matrix's far row loses most of its float precision.
  const float tanV = TanHalfFov();
  const float tanH = tanV * Aspect();
  const Quat rotation = Object().Rotation();
  const Vec3 eye = Position();
  // Each side plane holds the eye and one edge of the view; its view-space normal is
  // perpendicular to that edge and points toward the centre line.
  auto side = [&](const Vec3& viewNormal) { return Plane::Through(rotation * viewNormal, eye); };
  return {side({1, 0, tanH}), side({-1, 0, tanH}), side({0, 1, tanV}), side({0, -1, tanV})};
}

std::array<Plane, 6> Camera::FrustumPlanes() const {
  const std::array<Plane, 4> sides = SidePlanes();
  const Vec3 eye = Position();
  const Vec3 forward = Forward();
  return {sides[0], sides[1], sides[2], sides[3], Plane::Through(forward, eye + forward * near_),
          Plane::Through(-forward, eye + forward * far_)};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const Vec4 view = ViewMatrix() * Vec4(world, 1);
  const Vec4 clip = ProjectionMatrix() * view;
  // w is the view depth. At 0 (a point beside the eye) the point is off at infinity in its
  // direction; a tiny w keeps that direction without producing inf or NaN.
  constexpr float kTiny = 1e-7f;
  const float w = std::abs(clip.w) > kTiny ? clip.w : kTiny;
  return {(clip.x / w + 1) / 2 * static_cast<float>(PixelWidth()),
          (clip.y / w + 1) / 2 * static_cast<float>(PixelHeight()), view.z};
}

}  // namespace platform
