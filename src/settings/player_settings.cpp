/*
 * Reads and writes the player's options in the preference store and tells listeners of each
 * change. A read picks a helper by kind of control (slider, list or switch), which gives the
 * default when the key is absent, the stored value when the control could have produced it, and
 * otherwise one warning and the default. The flight mode has its own read, since its default and
 * its fallback differ. A setter writes first and raises its event after, so a listener that reads
 * the setting back sees the new value. The only state held here is the record of warnings given.
 */
#include "settings/player_settings.h"

#include <cmath>
#include <set>
#include <utility>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

using platform::Preferences;

namespace {

/// Says once for each key and stored value that the value cannot be used: read every frame, it
/// would otherwise fill the log.
void WarnOnce(const char* key, const std::string& allowed, const std::string& fallback) {
  // Lives as long as the program, so a warning is given once per run.
  static std::set<std::pair<std::string, std::string>> warned;
  std::string stored;
  for (const auto& [k, v] : Preferences::Current().Entries()) {
    if (k == key) stored = v;
  }
  // The value is part of the entry, so a different bad value under the same key warns again.
  if (!warned.emplace(key, stored).second) return;
  platform::Log::Warning("setting {}: the stored value \"{}\" is not {}; the game uses {} until it is set again", key,
                         stored, allowed, fallback);
}

/// A setting of a slider: its stored value when it is a number the slider can give, else the
/// default.
float ReadSlider(const char* key, float fallback, PlayerSettings::Range range) {
  Preferences& store = Preferences::Current();
  if (!store.HasKey(key)) return fallback;
  // NaN as the default fails both comparisons below, so a value handed back as NaN falls through
  // to the warning like one out of range.
  const float value = store.GetFloat(key, std::nanf(""));
  if (value >= range.min && value <= range.max) return value;
  WarnOnce(key, fmt::format("a number from {} to {}", range.min, range.max), fmt::format("{}", fallback));
  return fallback;
}

/// A setting of a list: its stored text when it is one of `allowed`, else the default.
std::string ReadChoice(const char* key, const std::string& fallback, std::initializer_list<const char*> allowed) {
  Preferences& store = Preferences::Current();
  if (!store.HasKey(key)) return fallback;
  const std::string value = store.GetString(key, "");
  // The quoted choices gathered here serve only the warning; a match returns before they are used.
  std::string list;
  for (const char* choice : allowed) {
    if (value == choice) return value;
    list += (list.empty() ? "\"" : ", \"") + std::string(choice) + "\"";
  }
  WarnOnce(key, "one of " + list, "\"" + fallback + "\"");
  return fallback;
}

// Stored values are found by these names: after renaming one, a player's existing value is no
// longer seen and the default is read.
constexpr const char* kVolume = "Volume";
constexpr const char* kCameraAngle = "CameraAngle";
constexpr const char* kSens = "Sens";
constexpr const char* kJoystickSize = "JoystickSize";
constexpr const char* kInputController = "InputController";
constexpr const char* kFlyMode = "FlyMode";
constexpr const char* kFlightDisplay = "FlightDisplay";
constexpr const char* kGhost = "Ghost";
constexpr const char* kDeadband = "Deadband";

/// An on/off setting, on by default.
bool ReadSwitch(const char* key) {
  Preferences& store = Preferences::Current();
  if (!store.HasKey(key)) return true;
  // -1 is neither switch position, so when GetInt falls back to it the value is reported and reads
  // as on.
  const int value = store.GetInt(key, -1);
  if (value == 0 || value == 1) return value == 1;
  WarnOnce(key, "1 (on) or 0 (off)", "on");
  return true;
}

void StoreSwitch(const char* key, bool on, const platform::Event<bool>& changed) {
  Preferences::Current().SetInt(key, on ? 1 : 0);
  changed.Raise(on);
}

void StoreFloat(const char* key, float value, const platform::Event<float>& changed) {
  Preferences::Current().SetFloat(key, value);
  changed.Raise(value);
}

}  // namespace

float PlayerSettings::Volume() { return ReadSlider(kVolume, 0.8f, kVolumeRange); }
void PlayerSettings::SetVolume(float value) { StoreFloat(kVolume, value, ChangeVolume); }

float PlayerSettings::CameraAngle() { return ReadSlider(kCameraAngle, 0.0f, kCameraAngleRange); }
void PlayerSettings::SetCameraAngle(float value) { StoreFloat(kCameraAngle, value, ChangeCameraAngle); }

float PlayerSettings::JoystickSens() { return ReadSlider(kSens, -0.5f, kSensRange); }
void PlayerSettings::SetJoystickSens(float value) { StoreFloat(kSens, value, ChangeSens); }

float PlayerSettings::JoystickSize() { return ReadSlider(kJoystickSize, 0.0f, kJoystickSizeRange); }
void PlayerSettings::SetJoystickSize(float value) { StoreFloat(kJoystickSize, value, ChangeJoystickSize); }

std::string PlayerSettings::InputController() {
  // Empty: none chosen yet, and the game asks for one.
  return ReadChoice(kInputController, "Touchscreen", {"Touchscreen", "Radio", ""});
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
  // Reached only by a number cast to FlyMode that names no mode; ACR is also what CurrentFlyMode
  // falls back to.
  return "ACR";
}

PlayerSettings::FlyMode PlayerSettings::CurrentFlyMode() {
  // An absent key gives ANG here and matches in the loop, so a fresh store causes no warning.
  const std::string name = Preferences::Current().GetString(kFlyMode, "ANG");
  // Names are matched exactly; anything else (say "ang") reads as rate mode, as it always has.
  for (FlyMode mode : {FlyMode::ACR, FlyMode::ANG, FlyMode::HRZ}) {
    // SetCurrentFlyMode stores the text of the same function, so each mode reads back as itself; a
    // changed name would turn stored ones into ACR.
    if (name == FlyModeName(mode)) return mode;
  }
  WarnOnce(kFlyMode, "\"ACR\", \"ANG\" or \"HRZ\"", "ACR (rate mode)");
  return FlyMode::ACR;
}

void PlayerSettings::SetCurrentFlyMode(FlyMode mode) {
  Preferences::Current().SetString(kFlyMode, FlyModeName(mode));
  ChangeFlyMode.Raise(mode);
}

bool PlayerSettings::FlightDisplay() { return ReadSwitch(kFlightDisplay); }
void PlayerSettings::SetFlightDisplay(bool on) { StoreSwitch(kFlightDisplay, on, ChangeFlightDisplay); }

float PlayerSettings::Deadband() { return ReadSlider(kDeadband, 0.02f, kDeadbandRange); }
void PlayerSettings::SetDeadband(float value) { StoreFloat(kDeadband, value, ChangeDeadband); }
bool PlayerSettings::Ghost() { return ReadSwitch(kGhost); }
void PlayerSettings::SetGhost(bool shown) { StoreSwitch(kGhost, shown, ChangeGhost); }

// A new event needs its line here, or its listeners outlive the teardown.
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
