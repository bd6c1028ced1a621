#pragma once

#include "input/controls.h"
#include <array>

#include "flight/realistic_flight.h"
#include "platform/scene/component.h"
#include "platform/scene/event.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/scene/routine.h"
#include "settings/flight_settings.h"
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

  /// Once per physics step, from the input router: the control law applied to `controls`. Does
  /// nothing while no game is on.
  void Fly(const Controls& controls);
  /// The same as Fly, with the controls as two pairs: yawThrottle = (yaw -1..1, throttle 0..1),
  /// rollPitch = (roll, pitch) in -1..1.
  void ControlQuad(const platform::Vec2& yawThrottle, const platform::Vec2& rollPitch) {
    Fly({.yaw = yawThrottle.x, .throttle = yawThrottle.y, .roll = rollPitch.x, .pitch = rollPitch.y});
  }
  /// Switches the first-person camera on or off and sets its field of view (the setting's, 100
  /// horizontal unless the player changed it).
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

  /// The gain of the sticks that command a spin, in radians per second squared at full stick:
  /// each step adds stick x |stick| x this x dt of angular velocity (yaw in every mode, roll and
  /// pitch in rate mode). Follows the stick sensitivity setting; 0 until the drone's start.
  float SensFactor() const { return sensFactor_; }
  FlyMode CurrentFlyMode() const { return flyMode_; }

  /// The flight model of this flight: chosen from the settings at each start or restart of a
  /// flight (a change on the options screen waits for the next one).
  FlightSettings::Model FlightModel() const { return realistic_ ? FlightSettings::Model::Realistic : FlightSettings::Model::Arcade; }
  /// The realistic model, or null while the arcade law flies.
  const RealisticFlight* Realistic() const { return realistic_ ? &realisticFlight_ : nullptr; }
  /// Roll (banking right), pitch (nose down) and yaw (turning right) rates of the body, degrees
  /// per second in the drone's own axes.
  platform::Vec3 BodyRates() const;
  float LastThrottle() const { return lastThrottle_; }
  /// The throttle (0..1) at which this drone, level, holds its height in the flight model flying
  /// it: in arcade where the lift, throttle squared x fullThrottleLift x the fixed step, carries
  /// its weight; in the realistic model the airframe's hover command through the idle floor. The
  /// keyboard's hover key and a gamepad's centred throttle stick give this.
  float HoverThrottle() const;

  /// The sensitivity factor at stick sensitivity 0, in radians per second squared.
  static constexpr float constantSensFactor = 60;
  /// How much of constantSensFactor one unit of stick sensitivity adds: the factor is
  /// constantSensFactor x (1 + this x sensitivity).
  static constexpr float sensitivityShare = 0.75f;
  /// Degrees of tilt that a full roll or pitch stick asks for in angle mode.
  static constexpr float maxAngle = 60;
  /// Angle mode's spring: radians per second of angular velocity added per second for each
  /// degree between the tilt asked for and the drone's. The law has no damping of its own.
  static constexpr float angleSpring = 1.25f;
  /// Lift at full throttle, in force units per second of step: the push along the drone's up is
  /// throttle squared x this x dt (5 units of force at the 0.02 s step).
  static constexpr float fullThrottleLift = 250;
  /// Speed limit, in scene units per second of game time.
  static constexpr float maxSpeed = 10.5f;
  /// The first-person camera's horizontal field of view by default, in degrees.
  static constexpr float firstPersonFieldOfView = 100;
  /// Height ceiling in scene units: no lift at or above it.
  float maxFlyHeight = 25;

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  /// Settings listener: the sensitivity factor for stick sensitivity f.
  void ChangeSensFactor(float f);
  void SetCameraAngle(float f);
  void SetFieldOfView(float degrees);
  /// The realistic model's part of Fly, after the throttle event.
  void FlyRealistic(const Controls& controls);
  /// Takes the flight model from the settings and gives the body the drags it flies with.
  void ChooseFlightModel(bool gameOn);
  void OnGameState(bool on);
  void OnFlyMode(FlyMode mode);
  platform::Routine MoveAnim(platform::Vec3 targetPos);
  MainController* Main() const;
  /// math::EulerAnglesXZ of `rotation`, remembered for the last rotation asked about: the horizon
  /// line reads the pose a step left the drone in, and the next step's control law the same one.
  platform::Vec2 AnglesOf(const platform::Quat& rotation) const;

  platform::Ref<platform::RigidBody> rb_;
  platform::Ref<PropHealth> propHealth_;
  float sensFactor_ = 0;  // radians per second squared at full stick, see SensFactor
  FlyMode flyMode_ = FlyMode::ANG;
  float lastThrottle_ = 0;
  bool realistic_ = false;
  RealisticFlight realisticFlight_;
  // The body's drags as the scene set it up, for the arcade law (the realistic model's air is
  // its own, so the body has none while it flies).
  float arcadeLinearDrag_ = 0;
  float arcadeAngularDrag_ = 0;
  // What AnglesOf worked out last, and for which rotation (compared bit for bit).
  mutable bool anglesKnown_ = false;
  mutable platform::Quat anglesRotation_ = platform::math::Identity();
  mutable platform::Vec2 angles_{0, 0};
};
