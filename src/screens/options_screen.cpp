#include "screens/options_screen.h"

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/button.h"
#include "platform/scene_object.h"
#include "platform/slider.h"
#include "settings/player_settings.h"

float OptionsScreen::TimeScale() const {
  const MainController* main = MainController::Instance();
  return main && main->GameIsOn() ? 0.0f : 1.0f;
}

void OptionsScreen::OnCreate() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({backBtn.Get(), selectTrackBtn.Get(), selectInputController.Get(), calibrateAxis.Get()});
  backBtn->onClick.Join(this, [this] { PressBack(); });
  selectTrackBtn->onClick.Join(this, [this] { SelectTrack(); });
  selectInputController->onClick.Join(this, [this] { GetScreenController()->SelectInputController(); });
  calibrateAxis->onClick.Join(this, [this] { GetScreenController()->AxesCalibration(); });
  joystickSensitivitySlider->onValueChanged.Join(this, &OptionsScreen::CangedJoystickSensitivity);
  joystickSizeSlider->onValueChanged.Join(this, &OptionsScreen::CangedJoystickSize);
  cameraAngleSlider->onValueChanged.Join(this, &OptionsScreen::CangedCameraAngle);
  volumeSlider->onValueChanged.Join(this, &OptionsScreen::CangedVolume);
}

void OptionsScreen::OnShow() {
  selectTrackBtn->Object().SetShown(MainController::Instance()->GameIsOn());
  // A slider given a value other than the one it shows reports it like a move, so a stored value
  // outside its range is written back limited to the range.
  joystickSensitivitySlider->SetValue(PlayerSettings::JoystickSens());
  joystickSizeSlider->SetValue(PlayerSettings::JoystickSize());
  cameraAngleSlider->SetValue(-PlayerSettings::CameraAngle());
  volumeSlider->SetValue(PlayerSettings::Volume());
  calibrateAxis->Object().SetShown(PlayerSettings::InputController() == "Radio");
}

void OptionsScreen::PressBack() {
  if (MainController::Instance()->GameIsOn()) {
    // The flight goes on where it was: no new game.
    GetScreenController()->Game();
  } else {
    GetScreenController()->MainMenu();
  }
}

void OptionsScreen::SelectTrack() {
  MainController::Instance()->OpenMainMenu();
  GetScreenController()->SelectRacingTrack();
}

void OptionsScreen::CangedJoystickSensitivity(float f) { PlayerSettings::SetJoystickSens(f); }
void OptionsScreen::CangedJoystickSize(float f) { PlayerSettings::SetJoystickSize(f); }
void OptionsScreen::CangedCameraAngle(float f) { PlayerSettings::SetCameraAngle(-f); }
void OptionsScreen::CangedVolume(float f) { PlayerSettings::SetVolume(f); }
