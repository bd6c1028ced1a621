#pragma once

#include <array>
#include <string_view>

/// How a stick becomes a target body rate in the realistic model, per axis.
///
/// Two curves, the two that pilots carry from one flight controller to the next:
/// - `Actual`: the rate at the centre of the stick (the slope there, degrees per second per full
///   stick), the rate at full stick, and an expo that flattens the middle (0 to 1).
/// - `Classic`: an RC rate (x 200 degrees per second), a super rate that steepens the ends (0 to
///   below 1) and an expo (0 to 1).
struct RateCurve {
  enum class Kind { Actual, Classic };

  Kind kind = Kind::Actual;
  // Actual.
  float centerRate = 70;  // degrees per second per full stick, at the centre
  float maxRate = 670;    // degrees per second at full stick
  float expo = 0;         // 0 to 1
  // Classic.
  float rcRate = 1.0f;
  float superRate = 0.7f;  // 0 to 0.99
  float rcExpo = 0;        // 0 to 1

  /// Degrees per second for a stick in -1 to 1 (outside, the stick is held at its end).
  float DegreesPerSecond(float stick) const;
  /// The rate at full stick.
  float FullStick() const { return DegreesPerSecond(1); }

  bool operator==(const RateCurve&) const = default;
};

/// The three rotation axes of the drone, in the order the rates are kept.
enum class RateAxis { Roll = 0, Pitch = 1, Yaw = 2 };

/// Rates for roll, pitch and yaw.
struct Rates {
  std::array<RateCurve, 3> axis;

  const RateCurve& operator[](RateAxis a) const { return axis[static_cast<int>(a)]; }
  RateCurve& operator[](RateAxis a) { return axis[static_cast<int>(a)]; }
  bool operator==(const Rates&) const = default;

  /// A named set of rates.
  struct Preset {
    const char* name;
    std::array<RateCurve, 3> axis;
  };
  /// "Beginner" (slow, with expo), "Race" (the defaults), "Freestyle" (fast, soft centre).
  static const std::array<Preset, 3>& Presets();
  /// The defaults: actual rates 70 / 670 / 0 on every axis (the "Race" preset).
  static Rates Defaults();
  /// The preset of that name, or null.
  static const Preset* FindPreset(std::string_view name);
  /// The name of the preset these rates equal, or null when they are the pilot's own.
  const char* PresetName() const;
};
