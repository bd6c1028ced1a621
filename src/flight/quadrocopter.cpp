#include "flight/quadrocopter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "flight/prop_health.h"
#include "game/main_controller.h"
#include "game/position_and_rotation.h"
#include "platform/core/check.h"
#include "platform/scene/camera.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"

using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

namespace {

// Softens small stick movements but keeps their direction: 0.5 gives 0.25, -0.5 gives -0.25, and
// full stick stays at 1.
float SignedSquare(float v) { return v * std::abs(v); }

// The menu glide moves this far per second of real time, in scene units, and has arrived when
// the squared distance left is under kGlideArrivedSquared.
constexpr float kGlideSpeed = 1;
constexpr float kGlideArrivedSquared = 9.9999994e-11f;

}  // namespace

MainController* Quadrocopter::Main() const { return MainController::Instance(); }

Vec2 Quadrocopter::PitchAndRoll() const { return AnglesOf(Object().Rotation()); }

// A cache of one entry. The flag is needed because anglesRotation_ starts as the identity, which
// would otherwise match before any angles had been worked out.
Vec2 Quadrocopter::AnglesOf(const platform::Quat& rotation) const {
  // Bit for bit: a rotation equal only by value (0 and -0) may give angles of other bits.
  if (!anglesKnown_ || std::memcmp(&rotation, &anglesRotation_, sizeof rotation) != 0) {
    anglesRotation_ = rotation;
    angles_ = math::EulerAnglesXZ(rotation);
    anglesKnown_ = true;
  }
  return angles_;
}

void Quadrocopter::OnCreate() {
  propHealth_ = Object().Get<PropHealth>();
  PlayerSettings::ChangeSens.Join(this, &Quadrocopter::ChangeSensFactor);
  PlayerSettings::ChangeCameraAngle.Join(this, &Quadrocopter::SetCameraAngle);
  FlightSettings::ChangeFieldOfView.Join(this, &Quadrocopter::SetFieldOfView);
  rb_ = Object().Get<platform::RigidBody>();
  if (rb_) {
    arcadeLinearDrag_ = rb_->LinearDrag();
    arcadeAngularDrag_ = rb_->AngularDrag();
  }
}

void Quadrocopter::OnStart() {
  ChangeSensFactor(PlayerSettings::JoystickSens());
  SetCameraAngle(PlayerSettings::CameraAngle());
  if (firstPersonCamera) firstPersonCamera->Object().SetShown(false);
  if (MainController* main = Main(); DRONESIM_CHECK(main, "the game controller, for the drone"))
    main->ChangedGameState.Join(this, &Quadrocopter::OnGameState);
  flyMode_ = PlayerSettings::CurrentFlyMode();
  PlayerSettings::ChangeFlyMode.Join(this, &Quadrocopter::OnFlyMode);
}

// Sensitivity 0 gives 60, and sensitivity 1 gives 60 + 60 x 1 x 0.75 = 105.
void Quadrocopter::ChangeSensFactor(float f) { sensFactor_ = constantSensFactor + constantSensFactor * f * sensitivityShare; }

void Quadrocopter::OnGameState(bool on) {
  rb_->SetUseGravity(on);
  ChooseFlightModel(on);
}

void Quadrocopter::ChooseFlightModel(bool gameOn) {
  // Off the game (the menu glide) the arcade body always: it stays as the scene made it.
  const bool realistic = gameOn && FlightSettings::FlightModel() == FlightSettings::Model::Realistic;
  if (realistic) {
    realisticFlight_.Configure(FlightSettings::Setup());
    if (!realistic_) rb_->SetDrag(0, 0);
  } else if (realistic_) {
    rb_->SetDrag(arcadeLinearDrag_, arcadeAngularDrag_);
  }
  realistic_ = realistic;
  FlightSettings::SetFlying(gameOn, realistic ? FlightSettings::Model::Realistic : FlightSettings::Model::Arcade);
}

float Quadrocopter::HoverThrottle() const {
  if (realistic_) return realisticFlight_.HoverThrottle();
  // Lift is throttle squared x fullThrottleLift x dt against the weight.
  const float mass = rb_ ? rb_->Mass() : 1.0f;
  const float weight = mass * -platform::PhysicsWorld::kGravity.y;
  return std::min(std::sqrt(weight / (fullThrottleLift * platform::Time::kFixedStep)), 1.0f);
}

Vec3 Quadrocopter::BodyRates() const {
  if (realistic_ && realisticFlight_.HasStepped()) {
    // The model's own: the body turns at the step's mean, the controller knows where it ended.
    return realisticFlight_.BodyRates();
  }
  const Vec3 w = glm::inverse(Object().Rotation()) * rb_->AngularVelocity() * 57.29578f;
  return Vec3(-w.z, w.x, w.y);
}

void Quadrocopter::OnFlyMode(FlyMode mode) { flyMode_ = mode; }

void Quadrocopter::SetCameraAngle(float f) {
  if (firstPersonCamera) firstPersonCamera->Object().SetLocalRotation(math::Euler(f, 0, 0));
}

void Quadrocopter::Fly(const Controls& controls) {
  if (!Main() || !Main()->GameIsOn()) return;
  const float yaw = controls.yaw;
  const float throttle = controls.throttle;
  const float roll = controls.roll;
  const float pitch = controls.pitch;
  if (throttle != lastThrottle_) ChangeThrottle.Raise(throttle * throttle);
  lastThrottle_ = throttle;
  if (realistic_) {
    FlyRealistic(controls);
    return;
  }
  if (!propHealth_->PropsIsActive()) return;

  platform::SceneObject& self = Object();
  const float height = self.Position().y;
  const float k = sensFactor_;
  const float dt = platform::Time::Delta();
  const platform::Quat rotation = self.Rotation();
  const Vec3 forward = math::Forward(rotation);
  const Vec3 right = math::Right(rotation);
  const Vec3 up = math::Up(rotation);
  platform::RigidBody& body = *rb_;

  if (flyMode_ == FlyMode::ACR) {
    body.AddAngularVelocityChange(forward * -(SignedSquare(roll) * k * dt));
    body.AddAngularVelocityChange(right * (SignedSquare(pitch) * k * dt));
  } else if (flyMode_ == FlyMode::ANG) {
    // Both angles are read before either spin; relative to the parent, as the law is written.
    const Vec2 angles = AnglesOf(self.LocalRotation());
    const float ax = math::WrapAngle180(angles.x);
    const float az = math::WrapAngle180(angles.y);
    body.AddAngularVelocityChange(right * ((ax - pitch * maxAngle) * -angleSpring * dt));
    body.AddAngularVelocityChange(forward * ((roll * maxAngle + az) * -angleSpring * dt));
  }
  body.AddAngularVelocityChange(up * (SignedSquare(yaw) * k * dt));
  body.AddForce(height < maxFlyHeight ? up * (throttle * throttle * fullThrottleLift * dt) : Vec3(0, 0, 0));
}

void Quadrocopter::FlyRealistic(const Controls& controls) {
  platform::SceneObject& self = Object();
  platform::RigidBody& body = *rb_;
  FlightBody state;
  state.velocity = body.Velocity();
  state.angularVelocity = body.AngularVelocity();
  state.rotation = self.Rotation();
  state.gravity = body.UseGravity() ? platform::PhysicsWorld::kGravity : Vec3(0, 0, 0);
  // The ceiling takes the lift, as in the arcade law; the turning still works there.
  const bool lift = self.Position().y < maxFlyHeight;
  const FlightStep step = realisticFlight_.Step(controls, flyMode_, state, platform::Time::Delta(), lift,
                                                propHealth_->PropsIsActive());
  body.SetAngularVelocity(step.angularVelocity);
  body.AddForce(step.acceleration * body.Mass());
}

void Quadrocopter::OnFrame() {
  // The realistic model's speed is the air's to limit.
  if (realistic_) return;
  platform::RigidBody& body = *rb_;
  const Vec3 v = body.Velocity();
  const float s = glm::length(v);
  // At or under the limit the velocity stays exactly as it is.
  if (s > maxSpeed) body.SetVelocity(v / s * maxSpeed);
}

void Quadrocopter::SetActiveDroneCamera(bool value) {
  if (!firstPersonCamera) return;
  firstPersonCamera->Object().SetShown(value);
  // The same across at any aspect: the vertical one follows every change of the window's size.
  firstPersonCamera->SetHorizontalFieldOfView(FlightSettings::FieldOfView());
}

void Quadrocopter::SetFieldOfView(float degrees) {
  if (!firstPersonCamera) return;
  firstPersonCamera->SetHorizontalFieldOfView(std::clamp(degrees, FlightSettings::kMinFieldOfView, FlightSettings::kMaxFieldOfView));
}

void Quadrocopter::GoToPosition(const PositionAndRotation& pr) {
  // A drone put down anew starts with its motors stopped.
  if (realistic_) realisticFlight_.Reset();
  Object().SetPosition(pr.Position());
  Object().SetRotation(pr.Rotation());
  StopMove();
  Restarting.Raise();
}

void Quadrocopter::StopMove() { rb_->SetVelocity(Vec3(0, 0, 0)); }

void Quadrocopter::MoveOnMainMenu(const Vec3& startPos, const Vec3& targetPos) {
  // Local space, so the caller must set the parent first, as OpenMainMenu does with the menu
  // camera.
  Object().SetLocalPosition(startPos);
  StartRoutine(MoveAnim(targetPos));
}

// The target is taken by value because the routine goes on after the call returns, when a
// reference to the caller's temporary would be dangling.
platform::Routine Quadrocopter::MoveAnim(Vec3 targetPos) {
  for (;;) {
    const Vec3 position = Object().LocalPosition();
    const Vec3 toTarget = targetPos - position;
    if (glm::dot(toTarget, toTarget) < kGlideArrivedSquared) co_return;
    // Unscaled time keeps the glide moving even on a screen that freezes game time. MoveTowards
    // stops at the target, so the next pass finds no distance left and ends the routine.
    Object().SetLocalPosition(math::MoveTowards(position, targetPos, kGlideSpeed * platform::Time::UnscaledDelta()));
    co_await platform::EndOfFrame{};
  }
}
