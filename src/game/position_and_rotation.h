#pragma once

#include "platform/core/math.h"
#include "platform/scene/scene_object.h"

/// A pose that tracks, places and the drone exchange (copied by value).
class PositionAndRotation {
 public:
  PositionAndRotation(const platform::Vec3& position, const platform::Quat& rotation)
      : position_(position), rotation_(rotation) {}
  /// The object's world position and rotation at this moment.
  explicit PositionAndRotation(const platform::SceneObject& object)
      : position_(object.Position()), rotation_(object.Rotation()) {}

  const platform::Vec3& Position() const { return position_; }
  const platform::Quat& Rotation() const { return rotation_; }

  /// The drone's pose in front of the menu camera, in the camera's local space; built anew
  /// on each read.
  static PositionAndRotation MainMenuPosition() {
    return {platform::Vec3(-0.32f, -0.55f, 0.8f), platform::math::Euler(25, 135, -10)};
  }

 private:
  platform::Vec3 position_;
  platform::Quat rotation_;
};
