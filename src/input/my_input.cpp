#include "input/my_input.h"

#include "flight/quadrocopter.h"
#include "input/controls_tap.h"
#include "game/main_controller.h"
#include "input/radio_controller_settings.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/core/check.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/scene.h"
#include "settings/player_settings.h"

using platform::Vec2;

void MyInput::OnCreate() {
  if (instance_ && instance_ != this) {
    GetScene().Destroy(Object());
    return;
  }
  instance_ = this;
  // Without them the touch controls read as resting; a release build flies on with the others.
  DRONESIM_CHECK(JL && JR, "the input router's on-screen sticks (JL, JR)");
  RadioControllerSettings::Init();
  PlayerSettings::ChangeInputController.Join(this, &MyInput::SwitchController);
}

void MyInput::OnStart() {
  const MainController* main = MainController::Instance();
  if (DRONESIM_CHECK(main && main->GetQuadrocopter(), "the game controller and its drone, for the input router")) {
    quad_ = main->GetQuadrocopter();
    quad_->Restarting.Join(this, &MyInput::ResetLeftStick);
  }
  joystickSize_ = PlayerSettings::JoystickSize();
  PlayerSettings::ChangeJoystickSize.Join(this, &MyInput::StickSizeChanged);
}

void MyInput::OnDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void MyInput::ResetLeftStick() {
  if (JL) JL->SetStikPosition(Vec2(0, -1));
}

void MyInput::StickSizeChanged(float size) {
  // The setting is announced also when stored again unchanged; only a new size moves the stick
  // under the thumb, and only then is the throttle taken back to 0.
  if (size == joystickSize_) return;
  joystickSize_ = size;
  ResetLeftStick();
}

void MyInput::SwitchController(const std::string& controller) {
  const bool touch = controller == "Touchscreen";
  if (JL) JL->Object().SetShown(touch);
  if (JR) JR->Object().SetShown(touch);
  inputFromRadio_ = controller == "Radio";
}

void MyInput::OnStep() {
  if (tap_ && tap_->GivesControls()) {
    controls_ = {};
  } else if (inputFromRadio_) {
    ListenRadio();
  } else {
    ListenDisplay();
  }
  if (tap_) tap_->Tap(controls_);
  if (quad_) quad_->Fly(controls_);
}

bool MyInput::TransmitterMissing() const { return inputFromRadio_ && !platform::GameControllers::Reading(); }

void MyInput::ListenRadio() {
  if (!platform::GameControllers::Reading()) {
    GiveNoInput();
    return;
  }
  controls_.throttle = Controls::ThrottleFromAxis(RadioControllerSettings::Throttle());
  controls_.yaw = RadioControllerSettings::Yaw();
  controls_.pitch = RadioControllerSettings::Pitch();
  controls_.roll = RadioControllerSettings::Roll();
}

void MyInput::GiveNoInput() { controls_ = {}; }

void MyInput::ListenDisplay() {
  if (!JL || !JR) {
    GiveNoInput();
    return;
  }
  controls_.throttle = JL->Throttle();
  controls_.yaw = JL->Horizontal();
  controls_.pitch = JR->Vertical();
  controls_.roll = JR->Horizontal();
}
