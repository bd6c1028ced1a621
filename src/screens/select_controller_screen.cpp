#include "screens/select_controller_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "settings/player_settings.h"

using platform::GameControllers;
using RCS = RadioControllerSettings;

namespace {

const char* const kFunctionNames[4] = {"throttle", "yaw", "pitch", "roll"};

/// "Axis 3" to 2; anything else to -1.
int AxisIndexOf(const std::string& axle) {
  if (!axle.starts_with("Axis ") || axle.size() > 7) return -1;
  const std::string digits = axle.substr(5);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits) - 1;
}

/// The four functions' axes of the calibration under way, in throttle, yaw, pitch, roll order.
int CalibrationAxis(int function) {
  const RCS::Calibration& c = RCS::CurrentCalibration();
  const RCS::AxisChoice* choices[4] = {&c.throttle, &c.yaw, &c.pitch, &c.roll};
  return AxisIndexOf(choices[function]->axle);
}

// The live view's bars: half their track's width, in pixels.
constexpr float kBarHalfWidth = 90;

}  // namespace

void SelectControllerScreen::OnCreate() {
  GetScreenController()->SetClickSound({cancelBtn.Get(), selectDisplay.Get(), selectRadio.Get(),
                                        startCalibration.Get(), rangesOk.Get(), skipRestart.Get(), skipFlyMode.Get()});
  steps_ = {step_0, step_1, step_2, step_3, step_4, step_5};
  selectDisplay->onClick.Join(this, [this] { SelectTouchscreen(); });
  selectRadio->onClick.Join(this, [this] { SelectRadio(); });
  startCalibration->onClick.Join(this, [this] { WaitThrottleInput(); });
  cancelBtn->onClick.Join(this, [this] { Cancel(); });
  if (rangesOk) rangesOk->onClick.Join(this, [this] { RangesOk(); });
  if (deadbandSlider) deadbandSlider->onValueChanged.Join(this, &SelectControllerScreen::DeadbandChanged);
  if (skipRestart) skipRestart->onClick.Join(this, [this] { SkipSwitch(); });
  if (skipFlyMode) skipFlyMode->onClick.Join(this, [this] { SkipSwitch(); });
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
  for (platform::SceneObject* panel : {step_6.Get(), step_7.Get(), step_8.Get()}) {
    if (panel) panel->SetShown(panel == step);
  }
  // Every calibration step shows the controller's axes live.
  if (liveView) liveView->SetShown(step && step != step_0.Get());
}

void SelectControllerScreen::SelectInputController() {
  AbandonCalibration();
  header->text = "Select controller type";
  ShowStep(step_0.Get());
  ShowDeadband();
}

void SelectControllerScreen::ShowDeadband() {
  const float band = PlayerSettings::Deadband();
  if (deadbandSlider) deadbandSlider->SetValueWithoutNotify(band);
  if (deadbandValue) deadbandValue->text = fmt::format("{} %", static_cast<int>(std::lround(band * 100)));
}

void SelectControllerScreen::DeadbandChanged(float band) {
  PlayerSettings::SetDeadband(std::clamp(band, 0.0f, StickMapping::kMaxDeadband));
  ShowDeadband();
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
  WaitRanges();
}

void SelectControllerScreen::WaitRanges() {
  header->text = "Set stick ends";
  ShowStep(step_6.Get());
  if (rangeNotice) rangeNotice->Object().SetShown(false);
  const int instance = RCS::CurrentCalibration().controller.instance;
  for (int f = 0; f < 4; ++f) low_[f] = high_[f] = GameControllers::RawAxis(instance, CalibrationAxis(f));
  rangesShown_ = true;
}

void SelectControllerScreen::RangesOk() {
  if (!rangesShown_) return;
  RCS::Calibration& c = RCS::OpenCalibration();
  const int instance = c.controller.instance;
  AxisRange ranges[4];
  std::vector<std::string> short_;
  for (int f = 0; f < 4; ++f) {
    const float centre = GameControllers::RawAxis(instance, CalibrationAxis(f));
    const float low = std::min(low_[f], centre);
    const float high = std::max(high_[f], centre);
    // The throttle stick stays where it is left: only its two ends count, not a centre.
    const bool reached = f == 0 ? (high - low) / 2 >= kSmallestTravel
                                : high - centre >= kSmallestTravel && centre - low >= kSmallestTravel;
    if (!reached) short_.push_back(kFunctionNames[f]);
    ranges[f] = {low, f == 0 ? (low + high) / 2 : centre, high};
  }
  if (!short_.empty()) {
    std::string names = short_.front();
    for (std::size_t i = 1; i < short_.size(); ++i) names += (i + 1 == short_.size() ? " and " : ", ") + short_[i];
    if (rangeNotice) {
      rangeNotice->text = fmt::format(
          "The {} stick{} never reached {} end: move every stick to both ends, centre them and press OK", names,
          short_.size() > 1 ? "s" : "", short_.size() > 1 ? "their" : "its");
      rangeNotice->Object().SetShown(true);
    }
    return;
  }
  c.throttleRange = ranges[0];
  c.yawRange = ranges[1];
  c.pitchRange = ranges[2];
  c.rollRange = ranges[3];
  rangesShown_ = false;
  WaitSwitch(0);
}

void SelectControllerScreen::WaitSwitch(int which) {
  header->text = which == 0 ? "Restart switch" : "Flight mode switch";
  ShowStep(which == 0 ? step_7.Get() : step_8.Get());
  const int instance = RCS::CurrentCalibration().controller.instance;
  restingAxes_.clear();
  restingButtons_.clear();
  for (int a = 0; a < GameControllers::AxisCount(instance); ++a) restingAxes_.push_back(GameControllers::RawAxis(instance, a));
  for (int b = 0; b < GameControllers::ButtonCount(instance); ++b) restingButtons_.push_back(GameControllers::Button(instance, b));
  switchStep_ = which;
}

void SelectControllerScreen::WatchSwitches() {
  const RCS::Calibration& c = RCS::CurrentCalibration();
  const int instance = c.controller.instance;
  const RCS::Switch& restart = c.switches.restart;
  for (int b = 0; b < static_cast<int>(restingButtons_.size()); ++b) {
    if (restart.kind == RCS::Switch::Kind::Button && restart.index == b) continue;
    if (!restingButtons_[static_cast<std::size_t>(b)] && GameControllers::Button(instance, b)) {
      SwitchTaken({RCS::Switch::Kind::Button, b});
      return;
    }
  }
  for (int a = 0; a < static_cast<int>(restingAxes_.size()); ++a) {
    // The sticks are no switches.
    bool stick = false;
    for (int f = 0; f < 4; ++f) stick = stick || CalibrationAxis(f) == a;
    if (stick || (restart.kind == RCS::Switch::Kind::Axis && restart.index == a)) continue;
    if (std::abs(GameControllers::RawAxis(instance, a) - restingAxes_[static_cast<std::size_t>(a)]) > kSwitchTravel) {
      SwitchTaken({RCS::Switch::Kind::Axis, a});
      return;
    }
  }
}

void SelectControllerScreen::SwitchTaken(const RCS::Switch& taken) {
  RCS::Calibration& c = RCS::OpenCalibration();
  if (switchStep_ == 0) {
    c.switches.restart = taken;
    WaitSwitch(1);
    return;
  }
  c.switches.flyMode = taken;
  FinishCalibration();
}

void SelectControllerScreen::SkipSwitch() {
  if (switchStep_ >= 0) SwitchTaken({});
}

void SelectControllerScreen::FinishCalibration() {
  switchStep_ = -1;
  // The four axes, their ranges, the switches and the controller are stored together, only now.
  if (!RCS::CompleteCalibration()) {
    StartAxesCalibration();
    return;
  }
  header->text.clear();
  PlayerSettings::SetInputController("Radio");
  ShowStep(nullptr);
  ShowOptions();
}

void SelectControllerScreen::OnFrame() {
  if (rangesShown_ && step_6 && step_6->Shown()) {
    const int instance = RCS::CurrentCalibration().controller.instance;
    for (int f = 0; f < 4; ++f) {
      const float v = GameControllers::RawAxis(instance, CalibrationAxis(f));
      low_[f] = std::min(low_[f], v);
      high_[f] = std::max(high_[f], v);
    }
  }
  if (switchStep_ >= 0) WatchSwitches();
  if (liveView && liveView->Shown()) UpdateLiveView();
}

int SelectControllerScreen::LiveController() const {
  const RCS::Calibration& c = RCS::CurrentCalibration();
  if (c.open && c.controller.instance >= 0) return c.controller.instance;
  if (const int read = GameControllers::ReadInstance(); read >= 0) return read;
  const std::vector<GameControllers::Controller> connected = GameControllers::Connected();
  return connected.empty() ? -1 : connected.front().instance;
}

std::string SelectControllerScreen::FunctionsOn(int axis) const {
  const RCS::Calibration& c = RCS::CurrentCalibration();
  const bool fromCalibration = c.open && c.controller.instance >= 0;
  // Before a stick has answered, what the mapping in use carries, on the controller it is read on.
  if (!fromCalibration && (GameControllers::ReadInstance() < 0 || LiveController() != GameControllers::ReadInstance())) {
    return "";
  }
  const std::string* axles[4] = {&RCS::throttleAxle, &RCS::yawAxle, &RCS::pitchAxle, &RCS::rollAxle};
  const std::string* found[4] = {&c.throttle.axle, &c.yaw.axle, &c.pitch.axle, &c.roll.axle};
  const RCS::Switches& switches = fromCalibration ? c.switches : RCS::switches;
  std::string out;
  auto add = [&out](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
  for (int f = 0; f < 4; ++f) {
    if (AxisIndexOf(fromCalibration ? *found[f] : *axles[f]) == axis) add(kFunctionNames[f]);
  }
  if (switches.restart.kind == RCS::Switch::Kind::Axis && switches.restart.index == axis) add("restart");
  if (switches.flyMode.kind == RCS::Switch::Kind::Axis && switches.flyMode.index == axis) add("flight mode");
  return out;
}

std::string SelectControllerScreen::LiveLine(int axis, float value, const std::string& functions) {
  return fmt::format("Axis {}  {:+.2f}{}{}", axis + 1, value, functions.empty() ? "" : "  ", functions);
}

void SelectControllerScreen::UpdateLiveView() {
  const int instance = LiveController();
  const int axes = instance < 0 ? 0 : GameControllers::AxisCount(instance);
  for (std::size_t i = 0; i < liveLabels.size() && i < liveBars.size(); ++i) {
    const int axis = static_cast<int>(i);
    const bool shown = axis < axes;
    if (liveLabels[i]) liveLabels[i]->Object().SetShown(shown);
    if (liveBars[i]) liveBars[i]->Object().SetShown(shown);
    if (!shown || !liveLabels[i] || !liveBars[i]) continue;
    const float v = GameControllers::RawAxis(instance, axis);
    liveLabels[i]->text = LiveLine(axis, v, FunctionsOn(axis));
    // The bar grows from the middle of its track towards the side the axis is moved to.
    platform::Image& bar = *liveBars[i];
    bar.size.x = std::max(std::abs(v) * kBarHalfWidth, 1.0f);
    platform::SceneObject& object = bar.Object();
    platform::Vec3 at = object.LocalPosition();
    at.x = v * kBarHalfWidth / 2;
    object.SetLocalPosition(at);
  }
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
  rangesShown_ = false;
  switchStep_ = -1;
  // What the calibration found so far is dropped: the mapping stays as it was, whole.
  RCS::DiscardCalibration();
}
