#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "settings/player_settings.h"

namespace platform {
class Camera;
class RigidBody;
}  // namespace platform
class MainController;
class PositionAndRotation;
class PropHealth;

/// The drone: the control law that turns the four stick values into spins and lift once per
/// physics step, its speed limit, first-person camera, placement and the menu glide.
class Quadrocopter : public platform::Component {
 public:
  /// The camera the player flies with (scene set-up).
  platform::Ref<platform::Camera> firstPersonCamera;

  /// Raised at the end of every GoToPosition.
  platform::Event<> Restarting;
  /// Raised when the throttle input changes; carries throttle squared.
  platform::Event<float> ChangeThrottle;

  PropHealth* GetPropHealth() const { return propHealth_.Get(); }
  platform::RigidBody* Body() const { return rb_.Get(); }
  platform::Camera* GetCurrentCamera() const { return firstPersonCamera.Get(); }

  /// Once per physics step, from the input router: yawThrottle = (yaw -1..1, throttle 0..1),
  /// rollPitch = (roll, pitch) in -1..1. Does nothing while no game is on.
  void ControlQuad(const platform::Vec2& yawThrottle, const platform::Vec2& rollPitch);
  /// Switches the first-person camera on or off and sets its field of view (100 horizontal).
  void SetActiveDroneCamera(bool value);
  /// Places the drone in world space, stops it and raises Restarting.
  void GoToPosition(const PositionAndRotation& pr);
  /// Linear velocity to zero; the angular velocity is kept.
  void StopMove();
  /// Jumps to startPos in the parent's space and glides to targetPos at 1 unit per real second.
  void MoveOnMainMenu(const platform::Vec3& startPos, const platform::Vec3& targetPos);

  /// The x (pitch) and z (roll) Euler angles of the drone's world rotation, each in 0 to 360, as
  /// math::EulerAnglesXZ gives them.
  platform::Vec2 PitchAndRoll() const;

  float SensFactor() const { return sensFactor_; }
  FlyMode CurrentFlyMode() const { return flyMode_; }
  float LastThrottle() const { return lastThrottle_; }

  static constexpr float constantSensFactor = 60;
  static constexpr float maxAngle = 60;
  static constexpr float maxSpeed = 10.5f;
  float maxFlyHeight = 25;

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void ChangeSensFactor(float f);
  void SetCameraAngle(float f);
  void OnGameState(bool on);
  void OnFlyMode(FlyMode mode);
  platform::Routine MoveAnim(platform::Vec3 targetPos);
  MainController* Main() const;
  /// math::EulerAnglesXZ of `rotation`, remembered for the last rotation asked about: the horizon
  /// line reads the pose a step left the drone in, and the next step's control law the same one.
  platform::Vec2 AnglesOf(const platform::Quat& rotation) const;

  platform::Ref<platform::RigidBody> rb_;
  platform::Ref<PropHealth> propHealth_;
  float sensFactor_ = 0;
  FlyMode flyMode_ = FlyMode::ANG;
  float lastThrottle_ = 0;
  // What AnglesOf worked out last, and for which rotation (compared bit for bit).
  mutable bool anglesKnown_ = false;
  mutable platform::Quat anglesRotation_ = platform::math::Identity();
  mutable platform::Vec2 angles_{0, 0};
};
