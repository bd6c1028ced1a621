#pragma once

#include <array>
#include <string_view>

#include "platform/core/math.h"

/// The physical drone the realistic model flies: SI units (kilograms, metres, newtons, seconds),
/// the drone's own axes (x right, y up, z forward).
struct Airframe {
  const char* name = "";
  /// The key's text for this airframe ("whoop", "5inch").
  const char* key = "";
  float mass = 0;               // kg
  platform::Vec3 inertia{};     // kg m^2 about the drone's x (pitch), y (yaw) and z (roll) axes
  float motorOffset = 0;        // m from the centre to each motor along x and along z
  float maxThrust = 0;          // N of one motor at full command, standing still
  float thrustExponent = 1.3f;  // thrust ~ command ^ this
  float motorTimeConstant = 0.03f;  // s: a motor covers 63 % of a step in this time
  float idle = 0.04f;           // the lowest motor command while armed: authority at zero throttle
  float torqueRatio = 0;        // m: a motor's reaction torque per newton of its thrust (yaw)
  /// Quadratic drag per axis: N per (m/s)^2, the force along an axis being -this x v_axis x |v|.
  platform::Vec3 drag{};
  /// Rotor drag: N per (m/s) of sideways air speed per unit of summed motor command.
  float rotorDrag = 0;
  /// The air speed through the propellers at which their thrust is gone (m/s): thrust falls in
  /// a straight line as the air comes through the discs faster.
  float inflowSpeed = 0;
  /// Camera uptilt the airframe is usually flown with, in degrees (applied only on request).
  float suggestedUptilt = 0;

  /// The motor command that holds the drone still in the air, with a full battery.
  float HoverCommand() const;
  /// Thrust to weight at full command.
  float ThrustToWeight() const;

  static const Airframe& Whoop();
  static const Airframe& FiveInch();
  /// Both, in the order the options list them.
  static const std::array<const Airframe*, 2>& All();
  /// The airframe of that key text, or null.
  static const Airframe* FromKey(std::string_view key);
};
