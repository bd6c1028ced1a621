/*
 * Connects the options' buttons and sliders to the stored settings. A control's listener writes to
 * PlayerSettings or FlightSettings, and the captions are then written from the store, not from the
 * control. OnCreate joins the listeners once; OnShow later fills the controls from the store
 * without setting those listeners off. Whether a game is on, asked of MainController each time,
 * decides the time scale, the track button and where Back leads.
 */
#include "screens/options_screen.h"

#include <fmt/format.h>

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/slider.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"

// Without a main controller no game counts as on, so time runs at 1.
float OptionsScreen::TimeScale() const {
  const MainController* main = MainController::Instance();
  return main && main->GameIsOn() ? 0.0f : 1.0f;
}

// The flight model button, the rates button and the field of view slider may be missing from the
// scene and are checked first. The other controls are used unchecked, here and in OnShow, so the
// scene must set them.
void OptionsScreen::OnCreate() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({backBtn.Get(), selectTrackBtn.Get(), selectInputController.Get(), calibrateAxis.Get(),
                         flightDisplayBtn.Get(), ghostBtn.Get()});
  if (flightModelBtn) {
    screens.SetClickSound({flightModelBtn.Get()});
    flightModelBtn->onClick.Join(this, &OptionsScreen::SwitchFlightModel);
  }
  if (ratesBtn) {
    screens.SetClickSound({ratesBtn.Get()});
    ratesBtn->onClick.Join(this, [this] {
      // The panel is looked up at the press, so a rates button without a panel does nothing.
      if (ratesScreen) ratesScreen->Open();
    });
  }
  if (fieldOfViewSlider) fieldOfViewSlider->onValueChanged.Join(this, &OptionsScreen::CangedFieldOfView);
  backBtn->onClick.Join(this, [this] { PressBack(); });
  selectTrackBtn->onClick.Join(this, [this] { SelectTrack(); });
  selectInputController->onClick.Join(this, [this] { GetScreenController()->SelectInputController(); });
  calibrateAxis->onClick.Join(this, [this] { GetScreenController()->AxesCalibration(); });
  flightDisplayBtn->onClick.Join(this, &OptionsScreen::SwitchFlightDisplay);
  joystickSensitivitySlider->onValueChanged.Join(this, &OptionsScreen::CangedJoystickSensitivity);
  joystickSizeSlider->onValueChanged.Join(this, &OptionsScreen::CangedJoystickSize);
  cameraAngleSlider->onValueChanged.Join(this, &OptionsScreen::CangedCameraAngle);
  volumeSlider->onValueChanged.Join(this, &OptionsScreen::CangedVolume);
  ghostBtn->onClick.Join(this, &OptionsScreen::SwitchGhost);
}

// While the rates panel is open its own back button answers, so the first escape closes only the
// panel and the next one leaves the options.
platform::Button* OptionsScreen::EscapeButton() const {
  if (ratesScreen && ratesScreen->IsOpen() && ratesScreen->backBtn) return ratesScreen->backBtn.Get();
  return backBtn.Get();
}

// The rates panel is closed first, so the options never come up with it still open from the last
// time.
void OptionsScreen::OnShow() {
  if (ratesScreen) ratesScreen->Close();
  const MainController* main = MainController::Required("the game controller, for the options");
  selectTrackBtn->Object().SetShown(main && main->GameIsOn());
  ShowStored(*joystickSensitivitySlider, PlayerSettings::JoystickSens(), &OptionsScreen::CangedJoystickSensitivity);
  ShowStored(*joystickSizeSlider, PlayerSettings::JoystickSize(), &OptionsScreen::CangedJoystickSize);
  // The angle is stored with the opposite sign to the slider's: a stored -30 puts the slider at
  // 30. CangedCameraAngle turns the sign back, so a value limited by the slider is also stored
  // correctly.
  ShowStored(*cameraAngleSlider, -PlayerSettings::CameraAngle(), &OptionsScreen::CangedCameraAngle);
  ShowStored(*volumeSlider, PlayerSettings::Volume(), &OptionsScreen::CangedVolume);
  calibrateAxis->Object().SetShown(PlayerSettings::InputController() == "Radio");
  ShowSwitch(*flightDisplayBtn, "Flight display", PlayerSettings::FlightDisplay());
  ShowSwitch(*ghostBtn, "Ghost", PlayerSettings::Ghost());
  if (fieldOfViewSlider) ShowStored(*fieldOfViewSlider, FlightSettings::FieldOfView(), &OptionsScreen::CangedFieldOfView);
  // Values shown without a report run no listener, so the captions have to be written here.
  ShowCaptions();
}

void OptionsScreen::ShowCaptions() {
  // Subtracting from 0 rather than negating keeps an angle of exactly 0 from being printed as
  // "-0"; a stored -30 reads "Camera uptilt 30°".
  if (cameraAngleCaption) cameraAngleCaption->text = fmt::format("Camera uptilt {:.0f}\u00b0", 0.0f - PlayerSettings::CameraAngle() + 0.0f);
  if (fieldOfViewCaption) fieldOfViewCaption->text = fmt::format("Field of view {:.0f}\u00b0", FlightSettings::FieldOfView());
  const FlightSettings::Model model = FlightSettings::FlightModel();
  if (flightModelBtn && flightModelBtn->Caption()) {
    flightModelBtn->Caption()->text = fmt::format("Flight model: {}", FlightSettings::ModelName(model));
  }
  // The realistic model's rates are its sensitivity.
  if (sensitivityCaption) {
    sensitivityCaption->text =
        model == FlightSettings::Model::Realistic ? "Stick sensitivity (arcade only)" : "Stick sensitivity";
  }
}

// Anything but Realistic becomes Realistic. All captions are written again because the
// sensitivity's note depends on the model as well as the button does.
void OptionsScreen::SwitchFlightModel() {
  const bool realistic = FlightSettings::FlightModel() == FlightSettings::Model::Realistic;
  FlightSettings::SetFlightModel(realistic ? FlightSettings::Model::Arcade : FlightSettings::Model::Realistic);
  ShowCaptions();
}

// A button without a caption is left as it is.
void OptionsScreen::ShowSwitch(platform::Button& button, const char* option, bool on) {
  if (platform::Label* caption = button.Caption()) caption->text = fmt::format("{}: {}", option, on ? "on" : "off");
}

void OptionsScreen::SwitchFlightDisplay() {
  PlayerSettings::SetFlightDisplay(!PlayerSettings::FlightDisplay());
  ShowSwitch(*flightDisplayBtn, "Flight display", PlayerSettings::FlightDisplay());
}

void OptionsScreen::SwitchGhost() {
  PlayerSettings::SetGhost(!PlayerSettings::Ghost());
  ShowSwitch(*ghostBtn, "Ghost", PlayerSettings::Ghost());
}

void OptionsScreen::ShowStored(platform::Slider& slider, float stored, void (OptionsScreen::*store)(float)) {
  // Showing what is stored is no move of the player's: it stores nothing and raises nothing (a
  // stick-size event would put the throttle of a paused flight back to 0). Only a stored value
  // beyond the slider's range is written back, limited to it.
  slider.SetValueWithoutNotify(stored);
  // Going through the slider's own listener reuses its conversion and caption update. With a range
  // up to 1, a stored 1.5 is shown as 1 and 1 is stored.
  if (slider.Value() != stored) (this->*store)(slider.Value());
}

void OptionsScreen::PressBack() {
  const MainController* main = MainController::Required("the game controller, for the options");
  if (main && main->GameIsOn()) {
    // The flight goes on where it was: no new game.
    GetScreenController()->Game();
  } else {
    // A missing main controller leads here too, as if no game were on.
    GetScreenController()->MainMenu();
  }
}

// The game is left through the main menu before the track list is asked for. Without a main
// controller neither step is taken.
void OptionsScreen::SelectTrack() {
  MainController* main = MainController::Required("the game controller, for the options");
  if (!main) return;
  main->OpenMainMenu();
  GetScreenController()->SelectRacingTrack();
}

void OptionsScreen::CangedJoystickSensitivity(float f) { PlayerSettings::SetJoystickSens(f); }
void OptionsScreen::CangedJoystickSize(float f) { PlayerSettings::SetJoystickSize(f); }
// The slider's 25 is stored as -25, the reverse of what OnShow does; the caption in degrees is
// then read back from the store.
void OptionsScreen::CangedCameraAngle(float f) {
  PlayerSettings::SetCameraAngle(-f);
  ShowCaptions();
}
void OptionsScreen::CangedFieldOfView(float f) {
  FlightSettings::SetFieldOfView(f);
  ShowCaptions();
}
void OptionsScreen::CangedVolume(float f) { PlayerSettings::SetVolume(f); }
