#pragma once

#include <array>

#include "flight/airframe.h"
#include "flight/rate_curve.h"
#include "input/controls.h"
#include "platform/core/math.h"
#include "settings/player_settings.h"

/// What the realistic model is set up with; fixed for one flight.
struct RealisticSetup {
  Airframe airframe = Airframe::Whoop();
  Rates rates = Rates::Defaults();
  /// Angle mode's (and horizon's) tilt at full stick, in degrees.
  float maxTilt = 55;
  /// The battery's voltage falls under load and over the flight, and the thrust with it.
  bool batterySag = false;

  bool operator==(const RealisticSetup& other) const;
};

/// The drone's body as the physics left it, in world space.
struct FlightBody {
  platform::Vec3 velocity{0, 0, 0};         // m/s
  platform::Vec3 angularVelocity{0, 0, 0};  // rad/s
  platform::Quat rotation = platform::math::Identity();
  platform::Vec3 gravity{0, 0, 0};  // m/s^2, zero while the body has no gravity
};

/// What one step asks of the physics body.
struct FlightStep {
  /// The angular velocity to give the body for this step (world, rad/s): it turns the body
  /// exactly to where the controller's finer steps took it.
  platform::Vec3 angularVelocity{0, 0, 0};
  /// The mean acceleration of thrust and drag over the step (world, m/s^2, gravity not
  /// included): the push is this times the body's mass.
  platform::Vec3 acceleration{0, 0, 0};
};

/// The realistic flight model: a flight controller (rate curves, an angle and horizon loop, a
/// rate PID per axis, a mixer with an idle floor that keeps authority when the motors saturate)
/// and an airframe (four motors with a first-order lag and thrust ~ command^1.3, inertia,
/// quadratic body drag, rotor drag, thrust falling with the air through the props, optional
/// battery sag). It has no physics body of its own: each fixed step it reads the body's state
/// and returns the spin and push for that step, having run the controller and the airframe in
/// kSubsteps equal substeps. Float arithmetic in a fixed order: the same inputs give the same
/// flight bit for bit.
class RealisticFlight {
 public:
  /// Controller and airframe substeps per fixed step (4 ms at the 0.02 s step).
  static constexpr int kSubsteps = 5;

  explicit RealisticFlight(const RealisticSetup& setup = {});

  /// A new setup; the flight state is reset.
  void Configure(const RealisticSetup& setup);
  const RealisticSetup& Setup() const { return setup_; }
  /// Motors stopped, controller memory cleared, battery full.
  void Reset();

  /// One fixed step of dt seconds. `lift`: the props' thrust reaches the body (false at the
  /// height ceiling, where the turning still works). `powered`: false once a propeller is
  /// broken: the motors stop and only the air acts.
  FlightStep Step(const Controls& controls, FlyMode mode, const FlightBody& body, float dt, bool lift,
                  bool powered);

  /// The four motor commands, 0 to 1, in the order front right, front left, back right, back left.
  const std::array<float, 4>& MotorCommands() const { return command_; }
  /// Where each motor has spun up to, 0 to 1 (the command, lagged).
  const std::array<float, 4>& MotorOutputs() const { return output_; }
  /// Roll (banking right), pitch (nose down) and yaw (turning right) rates in the drone's own
  /// axes, degrees per second, at the end of the last step.
  platform::Vec3 BodyRates() const;
  /// A step has run since the last reset (BodyRates tells of it).
  bool HasStepped() const { return stepped_; }
  /// The rates the controller aimed at in the last substep (the same axes and units).
  platform::Vec3 TargetRates() const;
  /// The throttle stick (0 to 1) that holds the drone still in the air, with a full battery.
  float HoverThrottle() const;
  /// The battery's voltage per cell under the present load (4.2 full, at rest).
  float CellVoltage() const { return cellVoltage_; }

 private:
  platform::Vec3 Targets(const Controls& controls, FlyMode mode, const platform::Quat& rotation) const;

  RealisticSetup setup_;
  std::array<float, 4> command_{};
  std::array<float, 4> output_{};
  // Rates in the pilot's axes (roll, pitch, yaw), rad/s.
  platform::Vec3 rates_{0, 0, 0};
  platform::Vec3 lastRates_{0, 0, 0};
  platform::Vec3 integral_{0, 0, 0};
  platform::Vec3 targets_{0, 0, 0};
  // The angular velocity this model gave the body last step, to tell a collision's change from
  // its own; and its own end-of-step rates for that case.
  bool stepped_ = false;
  platform::Vec3 givenAngularVelocity_{0, 0, 0};
  platform::Vec3 bodyRates_{0, 0, 0};  // rad/s in the drone's axes (x, y, z)
  float charge_ = 1;
  float cellVoltage_ = 4.2f;
};
