#pragma once

#include "platform/math.h"

class CircuitRace;
class Quadrocopter;

/// A pilot that flies a circuit race in angle mode ("ANG"), as a player would: it looks at the
/// drone and the race's target gate and decides the four stick values. It only chooses sticks;
/// getting them to the drone (a virtual transmitter, say) is the caller's part, so the same
/// pilot serves the end-to-end tests and an autopilot demo.
///
/// Its plan: fly to an aim point on the gate's axis (the line through the centre of the opening
/// along the gate's normal), a little ahead of the drone's own position along that axis, so the
/// drone lines up with the opening before it reaches it and then goes straight through its
/// centre. Far off to the side of the axis the aim point moves back out in front of the gate, so
/// the drone never cuts across the gate's plane beside the opening.
class TestPilot {
 public:
  /// Stick values: yaw, roll and pitch in -1 to 1 (roll > 0 banks right, pitch > 0 lowers the
  /// nose), throttle in 0 to 1.
  struct Sticks {
    float yaw = 0;
    float throttle = 0;
    float roll = 0;
    float pitch = 0;
  };

  /// What the pilot sees of the drone.
  struct DroneState {
    platform::Vec3 position{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
    platform::Vec3 velocity{0, 0, 0};
    float mass = 1;
  };

  /// What the pilot sees of the target gate: the centre of its opening, its pose and the
  /// opening's size.
  struct GateView {
    platform::Vec3 centre{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
    float width = 1;
    float height = 1;
  };

  struct Tuning {
    /// Cruise speed far from a gate and the speed kept when close to one, units per second.
    float cruiseSpeed = 9;
    float gateSpeed = 6;
    /// How far ahead along the gate's axis the aim point runs.
    float lookAhead = 3.5f;
    /// Largest tilt asked for, degrees (the drone's own limit is 60).
    float maxTilt = 40;
  };

  TestPilot() = default;
  explicit TestPilot(const Tuning& tuning) : tuning_(tuning) {}

  /// Sticks for the race's current target gate. Call once per frame or physics step, before the
  /// game reads its controls.
  Sticks Fly(const Quadrocopter& drone, const CircuitRace& race) const;
  /// The same decision from plain values.
  Sticks Steer(const DroneState& drone, const GateView& gate) const;

  /// The point the pilot is flying to.
  platform::Vec3 AimPoint(const DroneState& drone, const GateView& gate) const;

  /// The throttle at which this drone, level, holds its height: lift is throttle squared times 5.
  static float HoverThrottle(float mass);

  const Tuning& GetTuning() const { return tuning_; }

 private:
  Tuning tuning_;
};
