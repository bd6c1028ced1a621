#pragma once

#include <string>

#include "platform/scene/event.h"

/// The player's settings, kept in the preference store. Every read goes to the store (nothing
/// is cached); every setter writes the store and then raises the setting's event with the value
/// given, also when it equals the stored one. Setters do not clamp: the ranges come from the
/// controls. A stored value outside what its control can give (a number out of its slider's
/// range, not finite, or not a number; a text not in its list) reads as the default, with one
/// warning in the log, and the store keeps it until the player changes the setting.
class PlayerSettings {
 public:
  enum class FlyMode : int { ACR = 0, ANG = 1, HRZ = 2 };

  /// What a slider of the options gives, ends included.
  struct Range {
    float min, max;
  };
  static constexpr Range kVolumeRange{0, 1};
  static constexpr Range kCameraAngleRange{-80, 45};
  static constexpr Range kSensRange{-1, 1};
  static constexpr Range kJoystickSizeRange{-0.5f, 1};
  /// The stick deadband's slider: none to a tenth of the stick's travel.
  static constexpr Range kDeadbandRange{0, 0.1f};

  /// Master volume, 0 to 1 ("Volume", default 0.8).
  static float Volume();
  static void SetVolume(float value);
  /// First-person camera tilt in degrees, positive looks down ("CameraAngle", default 0).
  static float CameraAngle();
  static void SetCameraAngle(float value);
  /// Stick sensitivity ("Sens", default -0.5).
  static float JoystickSens();
  static void SetJoystickSens(float value);
  /// On-screen stick size ("JoystickSize", default 0).
  static float JoystickSize();
  static void SetJoystickSize(float value);
  /// "Touchscreen" or "Radio" ("InputController", default "Touchscreen").
  static std::string InputController();
  static void SetInputController(const std::string& value);
  /// Flight mode, stored by name ("FlyMode", default "ANG"); a text naming no mode reads as ACR.
  static FlyMode CurrentFlyMode();
  static void SetCurrentFlyMode(FlyMode mode);
  /// The flight display on the game screen ("FlightDisplay", stored as 1 or 0, default on).
  static bool FlightDisplay();
  static void SetFlightDisplay(bool on);
  /// The see-through drone that flies a circuit race's best run ("Ghost", stored as 1 or 0,
  /// default on).
  static bool Ghost();
  static void SetGhost(bool shown);

  /// The band around the centre of a controller's roll, pitch and yaw that reads as no stick, as
  /// a fraction of full deflection, 0 to 0.1 ("Deadband", default 0.02). The on-screen sticks
  /// have their own dead zone.
  static float Deadband();
  static void SetDeadband(float value);

  static const char* FlyModeName(FlyMode mode);

  static inline platform::Event<float> ChangeVolume;
  static inline platform::Event<float> ChangeCameraAngle;
  static inline platform::Event<float> ChangeSens;
  static inline platform::Event<float> ChangeJoystickSize;
  static inline platform::Event<const std::string&> ChangeInputController;
  static inline platform::Event<FlyMode> ChangeFlyMode;
  static inline platform::Event<bool> ChangeFlightDisplay;
  static inline platform::Event<bool> ChangeGhost;
  static inline platform::Event<float> ChangeDeadband;

  /// Leaves every listener of the events (test teardown).
  static void ClearListeners();
};

using FlyMode = PlayerSettings::FlyMode;
