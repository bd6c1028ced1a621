#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/stick_mapping.h"
#include "platform/scene/event.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/routine.h"

/// The transmitter's axis mapping: for each control function an axis name ("Axis 1".."Axis 16")
/// and a sign factor, kept in the preference store with the controller it was made on, and the
/// detection runs that map the axis the player moves. Process-wide.
class RadioControllerSettings {
 public:
  static inline std::string throttleAxle, yawAxle, pitchAxle, rollAxle;
  static inline std::int32_t throttleFactor = 0, yawFactor = 0, pitchFactor = 0, rollFactor = 0;
  /// The controller the mapping was calibrated on, by SDL GUID and name ("radioGuid",
  /// "radioName"): the game reads it whenever it is connected. Empty before any calibration,
  /// when the first controller connected is read.
  static inline std::string radioGuid, radioName;
  static inline std::vector<std::string> allAxles;
  /// Where each mapped axis reaches its ends and rests, as the calibration's range step found
  /// ("throttleMin", "throttleCentre", "throttleMax" and the same for yaw, pitch and roll, beside
  /// "radioGuid"); the whole axis until then.
  static inline AxisRange throttleRange, yawRange, pitchRange, rollRange;

  /// A switch: a button or an axis (a transmitter's switch is often an axis) of the controller.
  struct Switch {
    enum class Kind { None, Button, Axis };
    Kind kind = Kind::None;
    int index = -1;  ///< 0-based button or axis number

    bool Assigned() const { return kind != Kind::None && index >= 0; }
    /// "button 3", "axis 7" (1-based, as the live view shows them) or "" for none.
    std::string Text() const;
    /// The reverse of Text; anything else is no switch.
    static Switch Parse(const std::string& text);
    bool operator==(const Switch&) const = default;
  };
  /// What the switches do. An axis switch is on beyond half way; the flight-mode switch as an
  /// axis picks a mode per position (low ANG, middle HRZ, high ACR), as a button it toggles like
  /// the flight-mode button. Arm is kept for a flight model that has one.
  struct Switches {
    Switch restart, flyMode, arm;
    bool operator==(const Switches&) const = default;
  };
  /// The switches of the controller read ("restartSwitch", "flyModeSwitch", "armSwitch").
  static Switches switches;

  /// One function's axis and sign, as a calibration found them ("" and 0 while not yet).
  struct AxisChoice {
    std::string axle;
    std::int32_t factor = 0;
  };
  /// A calibration of the four functions on one controller (see BeginCalibration).
  struct Calibration {
    bool open = false;
    AxisChoice throttle, yaw, pitch, roll;
    /// The controller that answered its first detection; instance -1 until one has.
    platform::GameControllers::Controller controller;
    /// Set by the range step; the whole axis until then.
    AxisRange throttleRange, yawRange, pitchRange, rollRange;
    Switches switches;
  };

  static inline platform::Event<> ThrottleIsSelect, YawIsSelect, PitchIsSelect, RollIsSelect;

  /// Loads the mapping from the store, makes its controller the one read, and lists the sixteen
  /// axis names.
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

  /// Opens a calibration, in place of any left open. While it is open, the detection runs started
  /// take their candidates from every connected controller until one of them answers, and from
  /// that controller only afterwards; an axis the calibration already holds for a function is no
  /// candidate; and what a run detects is held by the calibration, not mapped or stored (its event
  /// is raised as ever). So a calibration left part-way leaves the mapping as it was, whole. A
  /// calibration's run also takes a stick that stays 0.15 or more from where it rested for a second,
  /// with the sign of that move, so a transmitter whose sticks reach only part of their axes can be
  /// set up (the range step then gives it the whole range).
  static void BeginCalibration();
  /// When the calibration has all four functions: maps and stores the four axes and factors, their
  /// ranges, the switches and the controller together (and keeps them as that controller's
  /// profile), makes that controller the one read, closes the calibration and returns true.
  /// Otherwise changes nothing and returns false.
  static bool CompleteCalibration();
  /// The calibration under way, to fill in its range and switch steps.
  static Calibration& OpenCalibration();
  /// Writes the four ranges and the switches under their keys (in the caller's batch, if any).
  static void StoreRangesAndSwitches();
  /// Closes the calibration without a change; its runs map nothing from then on.
  static void DiscardCalibration();
  /// The calibration under way, or the last one (closed).
  static const Calibration& CurrentCalibration();

  /// Forgets the in-memory mapping, listeners, axis list, calibration and remembered controller,
  /// and abandons every run (test set-up).
  static void Reset();
};
