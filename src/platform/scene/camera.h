#pragma once

#include <array>

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/core/plane.h"

namespace platform {

/// A perspective view of the scene from its object: looking along the object's +z, with the
/// object's +y as up. The object's scale does not change the view. On while the object is shown.
class Camera : public Component {
 public:
  /// Vertical field of view in degrees; with a horizontal one set, the vertical one that gives it
  /// at the aspect of this moment.
  float FieldOfView() const;
  /// Refused with a warning (the old value stays) unless strictly between 0 and 180. Drops a
  /// horizontal field of view set before.
  void SetFieldOfView(float degrees);
  /// Keeps this horizontal field of view in degrees whatever the aspect: the vertical one follows
  /// every change of the window's size (or of SetPixelSize). Refused like SetFieldOfView.
  void SetHorizontalFieldOfView(float degrees);
  /// The horizontal field of view set, or 0 while the vertical one is fixed instead.
  float HorizontalFieldOfView() const { return horizontalFieldOfView_; }

  float NearClip() const { return near_; }
  float FarClip() const { return far_; }
  /// Both at once, so a range can move past the old one. Refused with a warning (the old values
  /// stay) unless 0 < nearDistance < farDistance.
  void SetClipDistances(float nearDistance, float farDistance);

  /// Views a surface of this size instead of the screen (tests, off-screen views); sizes below 1
  /// count as 1.
  void SetPixelSize(int width, int height);
  /// The size in use: the one set on the camera, else the screen's.
  int PixelWidth() const;
  int PixelHeight() const;
  /// PixelWidth / PixelHeight.
  float Aspect() const;

  /// The camera is on while its object is shown in hierarchy.
  bool IsOn() const { return Shown(); }

  /// An object whose shapes this camera does not see, with its whole subtree: a first-person
  /// camera's own vehicle. Its shadows still show. Null (the default): the camera sees everything.
  void SetHiddenObject(const SceneObject* object);
  const SceneObject* HiddenObject() const { return hiddenObject_.Get(); }

  /// World position.
  Vec3 Position() const;
  /// Unit viewing direction in world space.
  Vec3 Forward() const;

  /// World to view space (glm::lookAtLH): the camera at the origin looking along +z, +y up.
  Mat4 ViewMatrix() const;
  /// View to clip space (glm::perspectiveLH_NO): depth -1 at the near plane, 1 at the far one,
  /// as OpenGL expects.
  Mat4 ProjectionMatrix() const;

  /// The view volume's bounding planes in world space, in the order left, right, bottom, top,
  /// near, far, each facing into the volume: inside points are at a positive distance from all six.
  std::array<Plane, 6> FrustumPlanes() const;
  /// The first four of those, the sides (the gate pointer asks every frame).
  std::array<Plane, 4> SidePlanes() const;

  /// x and y in pixels from the bottom-left corner of the PixelWidth by PixelHeight surface;
  /// z the distance in front of the camera along Forward (negative behind). Points outside the
  /// view volume, beyond the far plane too, get where they would fall. Points behind the camera
  /// come out mirrored through the centre, as the projection has them, so check z.
  Vec3 WorldToScreenPoint(const Vec3& world) const;

 private:
  float fieldOfView_ = 60;
  float horizontalFieldOfView_ = 0;  // 0: the vertical one is fixed
  // The vertical field of view last worked out from the horizontal one, and for which horizontal
  // one and aspect: asked several times a frame (the gate pointer, the view volume, the projection).
  mutable float fovFromHorizontal_ = 0, fovHorizontal_ = 0, fovAspect_ = 0;
  float near_ = 0.1f;
  float far_ = 1000;
  // The projection last made, for which field of view, aspect and clip distances, and the tangent
  // of the last half field of view: the same every frame unless the window or the settings change.
  struct Projection {
    float fov = 0, aspect = 0, nearClip = 0, farClip = 0;
    Mat4 matrix{1};
  };
  mutable Projection projection_;
  mutable float tanFov_ = -1, tanHalf_ = 0;
  /// tan of half the vertical field of view.
  float TanHalfFov() const;
  int pixelWidth_ = 0;  // 0: follow the screen
  int pixelHeight_ = 0;
  Ref<const SceneObject> hiddenObject_;
};

}  // namespace platform
