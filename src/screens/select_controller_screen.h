#pragma once

#include <vector>

#include "game/i_screen.h"
#include "input/radio_controller_settings.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Image;
class Label;
class Slider;
class SceneObject;
}  // namespace platform

/// The controller set-up wizard: the choice between the on-screen sticks and a radio transmitter,
/// and the transmitter's calibration, a chain of four detections (throttle, yaw, pitch, roll),
/// each started inside the event of the one before. Freezes the flight while it shows.
///
/// A calibration listens to every connected controller and keeps the one whose stick answers
/// first; within it an axis already given to a function is no candidate for a later one. It ends
/// in one of two ways: after the roll, the range step (the sticks' ends and centres) and the two
/// switch steps (restart, flight mode) are done (the four axes, their ranges, the switches and the
/// controller are stored together, as that controller's profile, the type "Radio" is stored and
/// the options screen comes back), or it is left: cancel, hiding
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
  /// On the controller type step: the deadband around the centre of a controller's roll, pitch
  /// and yaw, 0 to 10 %, and its value in percent.
  platform::Ref<platform::Slider> deadbandSlider;
  platform::Ref<platform::Label> deadbandValue;
  platform::Ref<platform::SceneObject> step_1;  ///< sticks to their midpoint
  platform::Ref<platform::Button> startCalibration;
  platform::Ref<platform::SceneObject> step_2;  ///< throttle detection
  platform::Ref<platform::SceneObject> step_3;  ///< yaw detection
  platform::Ref<platform::SceneObject> step_4;  ///< pitch detection
  platform::Ref<platform::SceneObject> step_5;  ///< roll detection
  /// After the four detections: the sticks around their full range, then centred, then OK. The
  /// notice says which stick never reached an end; the step stays until they all have.
  platform::Ref<platform::SceneObject> step_6;
  platform::Ref<platform::Button> rangesOk;
  platform::Ref<platform::Label> rangeNotice;
  /// The switches, one step each: the first button or axis flipped is taken, or Skip.
  platform::Ref<platform::SceneObject> step_7;  ///< restart switch
  platform::Ref<platform::Button> skipRestart;
  platform::Ref<platform::SceneObject> step_8;  ///< flight-mode switch
  platform::Ref<platform::Button> skipFlyMode;
  /// The live view: every axis of the controller being set up, a bar and its raw value, with the
  /// function mapped to it named beside (rows shown as the controller has axes).
  platform::Ref<platform::SceneObject> liveView;
  std::vector<platform::Ref<platform::Label>> liveLabels;
  std::vector<platform::Ref<platform::Image>> liveBars;

  /// The smallest travel, in raw axis units, each side of a stick's centre (the throttle: end to
  /// end, halved) that counts as an end reached in the range step.
  static constexpr float kSmallestTravel = 0.1f;
  /// How far from where it rested an axis must move to be taken as a switch.
  static constexpr float kSwitchTravel = 0.5f;

  /// The six panels step_0 to step_5, filled at set-up.
  const std::vector<platform::Ref<platform::SceneObject>>& Steps() const { return steps_; }
  /// The detection run the calibration waits for (0 when none).
  RadioControllerSettings::DetectionRun CurrentDetection() const { return currentRun_; }

  void SelectInputController() override;
  void StartAxesCalibration() override;
  /// Cancel.
  platform::Button* EscapeButton() const override { return cancelBtn.Get(); }

  /// The live view's line for one axis (0-based): "Axis 3  -0.42  yaw".
  static std::string LiveLine(int axis, float value, const std::string& functions);

 protected:
  /// The one-time set-up runs at creation, that is when the wizard is first shown and before the
  /// screen manager asks for a step, so a first request for the calibration is honoured.
  void OnCreate() override;
  void OnHide() override;
  void OnFrame() override;

 private:
  void ShowStep(const platform::SceneObject* step);
  void SelectTouchscreen();
  void DeadbandChanged(float band);
  void ShowDeadband();
  void SelectRadio();
  void Cancel();
  void WaitThrottleInput();
  void WaitYawInput();
  void WaitPitchInput();
  void WaitRollInput();
  void ControlIsOk();
  /// The steps after the four detections.
  void WaitRanges();
  void RangesOk();
  void WaitSwitch(int which);
  void SwitchTaken(const RadioControllerSettings::Switch& taken);
  void SkipSwitch();
  /// Stores the calibration, "Radio", and back to the options screen.
  void FinishCalibration();
  /// The controller the live view shows: the one being set up, else the one read, else the first.
  int LiveController() const;
  void UpdateLiveView();
  void WatchSwitches();
  /// The functions the calibration (or the mapping in use) gives this axis, "throttle, yaw".
  std::string FunctionsOn(int axis) const;
  /// Back to the options screen (the wizard's end, whichever way).
  void ShowOptions();
  /// Leaves the joined detection event and abandons the run under way.
  void AbandonCalibration();

  std::vector<platform::Ref<platform::SceneObject>> steps_;
  RadioControllerSettings::DetectionRun currentRun_ = 0;
  // The range step: the lowest and highest each function's axis reached.
  bool rangesShown_ = false;
  float low_[4] = {0, 0, 0, 0};
  float high_[4] = {0, 0, 0, 0};
  // The switch steps: which is waited for (0 restart, 1 flight mode, -1 none) and where the
  // controller's axes and buttons rested when it began.
  int switchStep_ = -1;
  std::vector<float> restingAxes_;
  std::vector<bool> restingButtons_;
};
