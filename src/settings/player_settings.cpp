#include "settings/player_settings.h"

#include "platform/io/preferences.h"

using platform::Preferences;

namespace {

constexpr const char* kVolume = "Volume";
constexpr const char* kCameraAngle = "CameraAngle";
constexpr const char* kSens = "Sens";
constexpr const char* kJoystickSize = "JoystickSize";
constexpr const char* kInputController = "InputController";
constexpr const char* kFlyMode = "FlyMode";
constexpr const char* kFlightDisplay = "FlightDisplay";
constexpr const char* kGhost = "Ghost";
constexpr const char* kDeadband = "Deadband";

/// An on/off setting, on by default: any stored number but 0 reads as on.
bool ReadSwitch(const char* key) { return Preferences::Current().GetInt(key, 1) != 0; }

void StoreSwitch(const char* key, bool on, const platform::Event<bool>& changed) {
  Preferences::Current().SetInt(key, on ? 1 : 0);
  changed.Raise(on);
}

void StoreFloat(const char* key, float value, const platform::Event<float>& changed) {
  Preferences::Current().SetFloat(key, value);
  changed.Raise(value);
}

}  // namespace

float PlayerSettings::Volume() { return Preferences::Current().GetFloat(kVolume, 0.8f); }
void PlayerSettings::SetVolume(float value) { StoreFloat(kVolume, value, ChangeVolume); }

float PlayerSettings::CameraAngle() { return Preferences::Current().GetFloat(kCameraAngle, 0.0f); }
void PlayerSettings::SetCameraAngle(float value) { StoreFloat(kCameraAngle, value, ChangeCameraAngle); }

float PlayerSettings::JoystickSens() { return Preferences::Current().GetFloat(kSens, -0.5f); }
void PlayerSettings::SetJoystickSens(float value) { StoreFloat(kSens, value, ChangeSens); }

float PlayerSettings::JoystickSize() { return Preferences::Current().GetFloat(kJoystickSize, 0.0f); }
void PlayerSettings::SetJoystickSize(float value) { StoreFloat(kJoystickSize, value, ChangeJoystickSize); }

std::string PlayerSettings::InputController() {
  return Preferences::Current().GetString(kInputController, "Touchscreen");
}
void PlayerSettings::SetInputController(const std::string& value) {
  Preferences::Current().SetString(kInputController, value);
  ChangeInputController.Raise(value);
}

const char* PlayerSettings::FlyModeName(FlyMode mode) {
  switch (mode) {
    case FlyMode::ACR: return "ACR";
    case FlyMode::ANG: return "ANG";
    case FlyMode::HRZ: return "HRZ";
  }
  return "ACR";
}

PlayerSettings::FlyMode PlayerSettings::CurrentFlyMode() {
  const std::string name = Preferences::Current().GetString(kFlyMode, "ANG");
  // Names are matched exactly; anything else (say "ang") reads as rate mode.
  for (FlyMode mode : {FlyMode::ACR, FlyMode::ANG, FlyMode::HRZ}) {
    if (name == FlyModeName(mode)) return mode;
  }
  return FlyMode::ACR;
}

void PlayerSettings::SetCurrentFlyMode(FlyMode mode) {
  Preferences::Current().SetString(kFlyMode, FlyModeName(mode));
  ChangeFlyMode.Raise(mode);
}

bool PlayerSettings::FlightDisplay() { return ReadSwitch(kFlightDisplay); }
void PlayerSettings::SetFlightDisplay(bool on) { StoreSwitch(kFlightDisplay, on, ChangeFlightDisplay); }

float PlayerSettings::Deadband() { return Preferences::Current().GetFloat(kDeadband, 0.02f); }
void PlayerSettings::SetDeadband(float value) { StoreFloat(kDeadband, value, ChangeDeadband); }
bool PlayerSettings::Ghost() { return ReadSwitch(kGhost); }
void PlayerSettings::SetGhost(bool shown) { StoreSwitch(kGhost, shown, ChangeGhost); }

void PlayerSettings::ClearListeners() {
  ChangeVolume.Clear();
  ChangeCameraAngle.Clear();
  ChangeSens.Clear();
  ChangeJoystickSize.Clear();
  ChangeInputController.Clear();
  ChangeFlyMode.Clear();
  ChangeFlightDisplay.Clear();
  ChangeGhost.Clear();
  ChangeDeadband.Clear();
}
