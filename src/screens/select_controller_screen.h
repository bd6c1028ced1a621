#pragma once

#include <vector>

#include "game/i_screen.h"
#include "input/radio_controller_settings.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Label;
class SceneObject;
}  // namespace platform

/// The controller set-up wizard: the choice between the on-screen sticks and a radio transmitter,
/// and the transmitter's calibration, a chain of four detections (throttle, yaw, pitch, roll),
/// each started inside the event of the one before. Freezes the flight while it shows.
///
/// A calibration listens to every connected controller and keeps the one whose stick answers
/// first; within it an axis already given to a function is no candidate for a later one. It ends
/// in one of two ways: the roll is detected (the four axes and the controller are stored together,
/// the type "Radio" is stored and the options screen comes back), or it is left: cancel, hiding
/// the wizard by any other way, or starting the calibration (or the wizard) again. Leaving leaves
/// the detection event the wizard has joined, abandons the run under way and drops what was found
/// so far, so the mapping stays as it was, whole, and a run left polling can never map an axis
/// behind the player's back, nor store "Radio" and bring up the options screen later.
class SelectControllerScreen : public BasicScreen, public IControllerSetupScreen {
 public:
  SelectControllerScreen() : BasicScreen(0, false, true) {}

  // Scene set-up.
  platform::Ref<platform::Label> header;        ///< the wizard's title line
  platform::Ref<platform::Button> cancelBtn;    ///< back to the options screen
  /// The notice shown when the start of the calibration finds no controller; the next step shown
  /// hides it again.
  platform::Ref<platform::SceneObject> tryAgain;
  platform::Ref<platform::SceneObject> step_0;  ///< choice of controller type
  platform::Ref<platform::Button> selectDisplay;
  platform::Ref<platform::Button> selectRadio;
  platform::Ref<platform::SceneObject> step_1;  ///< sticks to their midpoint
  platform::Ref<platform::Button> startCalibration;
  platform::Ref<platform::SceneObject> step_2;  ///< throttle detection
  platform::Ref<platform::SceneObject> step_3;  ///< yaw detection
  platform::Ref<platform::SceneObject> step_4;  ///< pitch detection
  platform::Ref<platform::SceneObject> step_5;  ///< roll detection

  /// The six panels step_0 to step_5, filled at set-up.
  const std::vector<platform::Ref<platform::SceneObject>>& Steps() const { return steps_; }
  /// The detection run the calibration waits for (0 when none).
  RadioControllerSettings::DetectionRun CurrentDetection() const { return currentRun_; }

  void SelectInputController() override;
  void StartAxesCalibration() override;
  /// Cancel.
  platform::Button* EscapeButton() const override { return cancelBtn.Get(); }

 protected:
  /// The one-time set-up runs at creation, that is when the wizard is first shown and before the
  /// screen manager asks for a step, so a first request for the calibration is honoured.
  void OnCreate() override;
  void OnHide() override;

 private:
  void ShowStep(const platform::SceneObject* step);
  void SelectTouchscreen();
  void SelectRadio();
  void Cancel();
  void WaitThrottleInput();
  void WaitYawInput();
  void WaitPitchInput();
  void WaitRollInput();
  void ControlIsOk();
  /// Back to the options screen (the wizard's end, whichever way).
  void ShowOptions();
  /// Leaves the joined detection event and abandons the run under way.
  void AbandonCalibration();

  std::vector<platform::Ref<platform::SceneObject>> steps_;
  RadioControllerSettings::DetectionRun currentRun_ = 0;
};
