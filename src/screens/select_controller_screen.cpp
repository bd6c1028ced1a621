#include "screens/select_controller_screen.h"

#include <string>

#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "settings/player_settings.h"

using platform::GameControllers;
using RCS = RadioControllerSettings;

void SelectControllerScreen::OnCreate() {
  GetScreenController()->SetClickSound(
      {cancelBtn.Get(), selectDisplay.Get(), selectRadio.Get(), startCalibration.Get()});
  steps_ = {step_0, step_1, step_2, step_3, step_4, step_5};
  selectDisplay->onClick.Join(this, [this] { SelectTouchscreen(); });
  selectRadio->onClick.Join(this, [this] { SelectRadio(); });
  startCalibration->onClick.Join(this, [this] { WaitThrottleInput(); });
  cancelBtn->onClick.Join(this, [this] { Cancel(); });
  header->text.clear();
  ShowStep(nullptr);
  SelectInputController();
}

void SelectControllerScreen::OnHide() {
  // However the wizard is left, no detection it started may go on behind the player's back.
  AbandonCalibration();
}

void SelectControllerScreen::ShowStep(const platform::SceneObject* step) {
  // The notice answers the one press that found no controller; any step after it drops it.
  tryAgain->SetShown(false);
  for (const platform::Ref<platform::SceneObject>& panel : steps_) {
    if (panel) panel->SetShown(false);
  }
  for (const platform::Ref<platform::SceneObject>& panel : steps_) {
    if (panel && panel.Get() == step) panel->SetShown(true);
  }
}

void SelectControllerScreen::SelectInputController() {
  AbandonCalibration();
  header->text = "Select controller type";
  ShowStep(step_0.Get());
}

void SelectControllerScreen::StartAxesCalibration() {
  AbandonCalibration();
  ShowStep(step_1.Get());
  header->text = "Set sticks midpoint";
}

void SelectControllerScreen::SelectTouchscreen() {
  header->text.clear();
  PlayerSettings::SetInputController("Touchscreen");
  ShowStep(nullptr);
  ShowOptions();
}

void SelectControllerScreen::SelectRadio() {
  if (RCS::ExistEmptyAxleValue()) {
    // Some function has no axis yet: calibrate first, the type stays as it is.
    StartAxesCalibration();
    return;
  }
  header->text.clear();
  PlayerSettings::SetInputController("Radio");
  ShowStep(nullptr);
  ShowOptions();
}

void SelectControllerScreen::Cancel() {
  AbandonCalibration();
  ShowOptions();
}

void SelectControllerScreen::WaitThrottleInput() {
  const std::vector<std::string> names = GameControllers::Names();
  std::string text = "JoystickNames length - " + std::to_string(names.size());
  for (const std::string& name : names) text += "\n" + name;
  platform::Log::Write(platform::LogLevel::Debug, text);

  if (GameControllers::Names().empty()) {
    // The player connects the transmitter and presses the button again.
    tryAgain->SetShown(true);
    return;
  }
  // A calibration started again replaces the one under way.
  AbandonCalibration();
  header->text = "Move throttle";
  ShowStep(step_2.Get());
  // Every connected controller is listened to, and the one whose stick moves is the one kept.
  RCS::BeginCalibration();
  // The candidates are taken now, with the sticks at the midpoint the previous step asked for.
  currentRun_ = RCS::SetThrottleAxle();
  RCS::ThrottleIsSelect.Join(this, &SelectControllerScreen::WaitYawInput);
}

// Each step runs inside the event of the detection before it, while the stick just detected is
// still beyond the threshold, so the next run does not take that stick's axis again.
void SelectControllerScreen::WaitYawInput() {
  RCS::ThrottleIsSelect.Leave(this, &SelectControllerScreen::WaitYawInput);
  header->text = "Move yaw";
  ShowStep(step_3.Get());
  currentRun_ = RCS::SetYawAxle();
  RCS::YawIsSelect.Join(this, &SelectControllerScreen::WaitPitchInput);
}

void SelectControllerScreen::WaitPitchInput() {
  RCS::YawIsSelect.Leave(this, &SelectControllerScreen::WaitPitchInput);
  header->text = "Move pitch";
  ShowStep(step_4.Get());
  currentRun_ = RCS::SetPitchAxle();
  RCS::PitchIsSelect.Join(this, &SelectControllerScreen::WaitRollInput);
}

void SelectControllerScreen::WaitRollInput() {
  RCS::PitchIsSelect.Leave(this, &SelectControllerScreen::WaitRollInput);
  header->text = "Move roll";
  ShowStep(step_5.Get());
  currentRun_ = RCS::SetRollAxle();
  RCS::RollIsSelect.Join(this, &SelectControllerScreen::ControlIsOk);
}

void SelectControllerScreen::ControlIsOk() {
  RCS::RollIsSelect.Leave(this, &SelectControllerScreen::ControlIsOk);
  currentRun_ = 0;
  // The four axes and the controller are stored together, only now.
  if (!RCS::CompleteCalibration()) {
    StartAxesCalibration();
    return;
  }
  header->text.clear();
  PlayerSettings::SetInputController("Radio");
  ShowStep(nullptr);
  ShowOptions();
}

void SelectControllerScreen::ShowOptions() { GetScreenController()->Options(); }

void SelectControllerScreen::AbandonCalibration() {
  // Leaving an event the wizard has not joined does nothing, so all four are left.
  RCS::ThrottleIsSelect.Leave(this, &SelectControllerScreen::WaitYawInput);
  RCS::YawIsSelect.Leave(this, &SelectControllerScreen::WaitPitchInput);
  RCS::PitchIsSelect.Leave(this, &SelectControllerScreen::WaitRollInput);
  RCS::RollIsSelect.Leave(this, &SelectControllerScreen::ControlIsOk);
  RCS::AbandonDetection(currentRun_);
  currentRun_ = 0;
  // What the calibration found so far is dropped: the mapping stays as it was, whole.
  RCS::DiscardCalibration();
}
