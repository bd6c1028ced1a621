#pragma once

#include "game/i_screen.h"
#include "platform/scene/ref.h"
#include "screens/rates_screen.h"

namespace platform {
class Button;
class Label;
class Slider;
}  // namespace platform

/// The four slider settings (stick sensitivity, stick size, camera angle, volume), the on/off
/// options (flight display, ghost), the choice of controller, the transmitter's calibration,
/// leaving the game for the track list, and back.
/// Freezes a game in progress. Keeps nothing between shows: every show reads the store again.
class OptionsScreen : public BasicScreen {
 public:
  OptionsScreen() : BasicScreen(1, false, true) {}

  // Scene set-up.
  platform::Ref<platform::Button> backBtn;
  /// Shown only while a game is on.
  platform::Ref<platform::Button> selectTrackBtn;
  platform::Ref<platform::Button> selectInputController;
  /// Shown only while the controller type is "Radio".
  platform::Ref<platform::Button> calibrateAxis;
  platform::Ref<platform::Slider> joystickSensitivitySlider;
  platform::Ref<platform::Slider> joystickSizeSlider;
  /// Shows the camera angle negated: to the right looks up.
  platform::Ref<platform::Slider> cameraAngleSlider;
  platform::Ref<platform::Slider> volumeSlider;
  /// Switches the flight display on and off; its caption says which ("Flight display: on").
  platform::Ref<platform::Button> flightDisplayBtn;
  /// Switches the ghost of the best run on and off; its caption says which ("Ghost: on").
  platform::Ref<platform::Button> ghostBtn;
  /// Switches between the two flight models; its caption says which ("Flight model: Arcade").
  /// A change flies from the next start or restart of a flight.
  platform::Ref<platform::Button> flightModelBtn;
  /// Opens the rates screen (the realistic model's rates, airframe and angle limit).
  platform::Ref<platform::Button> ratesBtn;
  /// The rates panel the rates button opens over the options.
  platform::Ref<RatesScreen> ratesScreen;
  /// The first-person camera's horizontal field of view, 80 to 150 degrees.
  platform::Ref<platform::Slider> fieldOfViewSlider;
  /// The captions that say the value in degrees, and the sensitivity's (which says when it does
  /// not apply).
  platform::Ref<platform::Label> cameraAngleCaption;
  platform::Ref<platform::Label> fieldOfViewCaption;
  platform::Ref<platform::Label> sensitivityCaption;

  /// 0 while a game is on, else 1 (computed on every read).
  float TimeScale() const override;
  /// Back (out of the rates panel first, when it is open).
  platform::Button* EscapeButton() const override;

  /// Back to the game where it was, or to the main menu when no game is on.
  void PressBack();
  /// Ends the game and shows the track list of the selected place.
  void SelectTrack();
  /// Turns the flight display off when it is on, and on when it is off.
  void SwitchFlightDisplay();
  /// The same for the ghost of the best run.
  void SwitchGhost();
  /// Arcade to realistic and back.
  void SwitchFlightModel();

  /// Writes an on/off option's state into its button's caption: "Flight display: on".
  static void ShowSwitch(platform::Button& button, const char* option, bool on);

  // Slider listeners: each stores its setting, which raises the setting's event.
  void CangedJoystickSensitivity(float f);
  void CangedJoystickSize(float f);
  void CangedCameraAngle(float f);
  void CangedVolume(float f);
  void CangedFieldOfView(float f);

 protected:
  void OnCreate() override;
  void OnShow() override;

 private:
  /// Sets the slider to the stored value without a report; `store` is the slider's listener.
  void ShowStored(platform::Slider& slider, float stored, void (OptionsScreen::*store)(float));
  /// The captions that follow the settings: degrees, the flight model, the sensitivity's note.
  void ShowCaptions();
};
