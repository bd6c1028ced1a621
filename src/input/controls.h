#pragma once

/// The four control values a pilot gives, as the control law reads them once per physics step:
/// throttle in 0 to 1; yaw, pitch and roll in -1 to 1 (roll > 0 banks right, pitch > 0 lowers the
/// nose, yaw > 0 turns right). One value from the input router through a recording or replay to
/// the drone, and the test pilot's sticks.
/// The members are in the order of the two stick pairs, left (yaw, throttle) then right (roll,
/// pitch); name them when building one (`{.throttle = 0.6f}`).
struct Controls {
  float yaw = 0;
  float throttle = 0;
  float roll = 0;
  float pitch = 0;

  /// A throttle stick's or axis's -1 (down) to 1 (up) as the 0 to 1 throttle: the one place this
  /// mapping is written.
  static float ThrottleFromAxis(float axis) { return (axis + 1) * 0.5f; }
  /// The other way: where a stick or axis stands for a throttle.
  static float AxisFromThrottle(float throttle) { return throttle * 2 - 1; }

  bool operator==(const Controls&) const = default;
};
