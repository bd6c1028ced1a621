#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/routine.h"

/// The transmitter's axis mapping: for each control function an axis name ("Axis 1".."Axis 16")
/// and a sign factor, kept in the preference store, and the detection runs that map the axis
/// the player moves. Process-wide.
class RadioControllerSettings {
 public:
  static inline std::string throttleAxle, yawAxle, pitchAxle, rollAxle;
  static inline std::int32_t throttleFactor = 0, yawFactor = 0, pitchFactor = 0, rollFactor = 0;
  static inline std::vector<std::string> allAxles;

  static inline platform::Event<> ThrottleIsSelect, YawIsSelect, PitchIsSelect, RollIsSelect;

  /// Loads the mapping from the store and lists the sixteen axis names.
  static void Init();

  /// The mapped readings: axis value x factor (0 while a function was never detected).
  static float Throttle();
  static float Yaw();
  static float Pitch();
  static float Roll();

  /// True when at least one function has no axis yet.
  static bool ExistEmptyAxleValue();

  /// Identifies one detection run (never 0).
  using DetectionRun = std::uint64_t;

  /// Start a detection run for one function; they return at the run's first wait. The result
  /// arrives as the function's event. The returned id lets the starter abandon the run.
  static DetectionRun SetThrottleAxle();
  static DetectionRun SetYawAxle();
  static DetectionRun SetPitchAxle();
  static DetectionRun SetRollAxle();

  /// Abandons a run: it ends at its next check, before scanning again, so it maps nothing, stores
  /// nothing and raises nothing from then on. A run that has ended (or 0) is ignored. Runs are
  /// otherwise never stopped; the set-up wizard abandons its run when the player leaves it or
  /// starts the calibration again, so a forgotten run cannot change the mapping later.
  static void AbandonDetection(DetectionRun run);
  /// The run is still under way: neither ended nor abandoned.
  static bool DetectionRunning(DetectionRun run);

  /// Forgets the in-memory mapping, listeners and axis list, and abandons every run (test set-up).
  static void Reset();
};
