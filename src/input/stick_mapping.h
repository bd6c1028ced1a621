#pragma once

/// Where one controller axis reaches its ends and rests, in its own raw units (-1..1 as the
/// platform reads it): what a calibration records so that a transmitter whose sticks reach only
/// part of the axis still gives full deflection. The default is the whole axis, centred at 0.
struct AxisRange {
  float min = -1;
  float centre = 0;
  float max = 1;

  bool operator==(const AxisRange&) const = default;
};

/// The input mapping between a controller's raw axes and the four stick values, before the
/// flight law: calibration, deadband and the gamepad's throttle curve. Pure functions.
class StickMapping {
 public:
  /// A sprung axis (yaw, roll, pitch): the centre gives 0, the minimum -1, the maximum 1, linear
  /// on each side and clamped beyond the ends. A side of no width gives 0.
  static float Centred(float raw, const AxisRange& range);
  /// The throttle axis: its minimum gives -1 and its maximum 1, linear between, clamped (the
  /// centre is not used: a transmitter's throttle stick does not spring back).
  static float Throttle(float raw, const AxisRange& range);
  /// Exactly 0 while |value| <= band; outside, continuous from 0 at the band's edge to +-1 at the
  /// end. `band` in 0..1 (a band of 1 or more gives 0 everywhere).
  static float Deadband(float value, float band);
  /// A gamepad's sprung throttle stick, "centre is hover": stick -1 (down) gives throttle 0, the
  /// centre `hover`, +1 (up) full throttle; a curve smooth through the centre (the same slope on
  /// both sides), rising all the way. `hover` is taken within 0.05..0.95.
  static float CentreIsHover(float stick, float hover);

  /// The deadband setting's range (fractions of full stick) and its default.
  static constexpr float kMaxDeadband = 0.1f;
  static constexpr float kDefaultDeadband = 0.02f;
};
