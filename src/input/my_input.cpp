#include "input/my_input.h"

#include "flight/quadrocopter.h"
#include "input/controls_tap.h"
#include "game/main_controller.h"
#include "input/controller_profiles.h"
#include "input/radio_controller_settings.h"
#include "input/stick_mapping.h"
#include "input/yaw_throttle_joystick.h"
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "platform/core/check.h"
#include "platform/core/log.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"

using platform::GameControllers;
using platform::Vec2;
using RCS = RadioControllerSettings;

namespace {

/// A switch of this controller is on: a button down, an axis beyond half way.
bool SwitchOn(int instance, const RCS::Switch& sw) {
  if (sw.kind == RCS::Switch::Kind::Button) return GameControllers::Button(instance, sw.index);
  return GameControllers::RawAxis(instance, sw.index) > 0.5f;
}

/// Where an axis switch stands: 0 low, 1 middle, 2 high.
int SwitchPosition(int instance, const RCS::Switch& sw) {
  const float v = GameControllers::RawAxis(instance, sw.index);
  return v < -1.0f / 3 ? 0 : (v > 1.0f / 3 ? 2 : 1);
}

/// The flight mode of each position: low ANG, middle HRZ, high ACR, so a two-position switch
/// (low and high) gives the two modes the flight-mode button toggles between.
FlyMode ModeAt(int position) {
  constexpr FlyMode modes[] = {FlyMode::ANG, FlyMode::HRZ, FlyMode::ACR};
  return modes[position];
}

float ReadOf(int instance, const RCS::AxisChoice& choice, const AxisRange& range, bool throttle) {
  const float raw = GameControllers::Axis(instance, choice.axle);
  return (throttle ? StickMapping::Throttle(raw, range) : StickMapping::Centred(raw, range)) *
         static_cast<float>(choice.factor);
}

}  // namespace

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
  deadband_ = PlayerSettings::Deadband();
  PlayerSettings::ChangeDeadband.Join(this, [this](float band) { deadband_ = band; });
}

void MyInput::OnStart() {
  const MainController* main = MainController::Instance();
  if (DRONESIM_CHECK(main && main->GetQuadrocopter(), "the game controller and its drone, for the input router")) {
    quad_ = main->GetQuadrocopter();
    quad_->Restarting.Join(this, &MyInput::ResetLeftStick);
  }
  // Stored before joining, so an announcement of the size already in use doesn't reset the
  // throttle.
  joystickSize_ = PlayerSettings::JoystickSize();
  PlayerSettings::ChangeJoystickSize.Join(this, &MyInput::StickSizeChanged);
}

void MyInput::OnDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void MyInput::ResetLeftStick() {
  // Vertical -1 is throttle 0: (-1 + 1) * 0.5.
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
  // Any name other than "Radio" leaves the on-screen sticks as the source, even when they are
  // hidden.
  inputFromRadio_ = controller == "Radio";
}

void MyInput::OnStep() {
  // A controller that came since the last frame is read with its own profile from its first step.
  WatchControllers();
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
  if (!GameControllers::Reading()) {
    GiveNoInput();
    return;
  }
  if (gamepadLayout_ && GameControllers::ReadIsGamepad()) {
    ListenGamepad(GameControllers::ReadInstance());
    return;
  }
  // The calibrated readings, then the deadband around the centre of the sprung sticks.
  controls_.throttle = Controls::ThrottleFromAxis(RCS::Throttle());
  controls_.yaw = StickMapping::Deadband(RCS::Yaw(), deadband_);
  controls_.pitch = StickMapping::Deadband(RCS::Pitch(), deadband_);
  controls_.roll = StickMapping::Deadband(RCS::Roll(), deadband_);
}

Controls MyInput::GamepadReading(int instance) const {
  // SDL's sticks count up as negative; pitch > 0 lowers the nose, as pushing the stick up does.
  const float throttleStick = -GameControllers::PadAxis(instance, 1);
  // The arcade law's sprung throttle stick holds height at its centre; a pilot of the realistic
  // model flies a quad's usual throttle, the stick's whole travel from nothing to full.
  const bool fullRange = quad_ && quad_->Realistic();
  const float hover = quad_ ? quad_->HoverThrottle() : 0.5f;
  return {.yaw = StickMapping::Deadband(GameControllers::PadAxis(instance, 0), deadband_),
          .throttle = fullRange ? Controls::ThrottleFromAxis(throttleStick)
                                : StickMapping::CentreIsHover(throttleStick, hover),
          .roll = StickMapping::Deadband(GameControllers::PadAxis(instance, 2), deadband_),
          .pitch = StickMapping::Deadband(-GameControllers::PadAxis(instance, 3), deadband_)};
}

void MyInput::ListenGamepad(int instance) { controls_ = GamepadReading(instance); }

bool MyInput::MappedOf(int instance, Controls& out) const {
  const std::vector<GameControllers::Controller> connected = GameControllers::Connected();
  const auto it = std::find_if(connected.begin(), connected.end(),
                               [instance](const GameControllers::Controller& c) { return c.instance == instance; });
  if (it == connected.end()) return false;
  const bool read = instance == GameControllers::ReadInstance();
  if (read && gamepadLayout_ && it->gamepad) {
    out = GamepadReading(instance);
    return true;
  }
  std::optional<ControllerProfiles::Profile> profile;
  if (read && !RCS::ExistEmptyAxleValue()) {
    profile = ControllerProfiles::Current();
  } else {
    profile = ControllerProfiles::Find(it->guid, it->name);
  }
  if (!profile) {
    if (!it->gamepad) return false;
    out = GamepadReading(instance);
    return true;
  }
  out = {.yaw = StickMapping::Deadband(ReadOf(instance, profile->yaw, profile->yawRange, false), deadband_),
         .throttle = Controls::ThrottleFromAxis(ReadOf(instance, profile->throttle, profile->throttleRange, true)),
         .roll = StickMapping::Deadband(ReadOf(instance, profile->roll, profile->rollRange, false), deadband_),
         .pitch = StickMapping::Deadband(ReadOf(instance, profile->pitch, profile->pitchRange, false), deadband_)};
  return true;
}

void MyInput::OnFrame() {
  WatchControllers();
  ReadSwitches();
}

void MyInput::Notify(std::string text) {
  platform::Log::Info("{}", text);
  notice_ = std::move(text);
  noticeTime_ = platform::Time::RealTime();
}

bool MyInput::UseController(const std::string& guid, const std::string& name, bool gamepad) {
  if (const std::optional<ControllerProfiles::Profile> profile = ControllerProfiles::Find(guid, name)) {
    ControllerProfiles::Use(*profile);
    gamepadLayout_ = false;
    return true;
  }
  if (!gamepad) return false;
  // The transmitter's mapping stays as it is, stored: the game controller needs none.
  GameControllers::Remember(guid, name);
  gamepadLayout_ = true;
  return true;
}

void MyInput::WatchControllers() {
  const std::uint64_t version = GameControllers::ConnectionsVersion();
  if (lookedAtControllers_ && version == seenConnections_) return;
  seenConnections_ = version;
  const bool firstLook = !lookedAtControllers_;
  lookedAtControllers_ = true;
  const std::vector<GameControllers::Controller> connected = GameControllers::Connected();
  std::vector<const GameControllers::Controller*> fresh;
  for (const GameControllers::Controller& c : connected) {
    if (std::find(knownInstances_.begin(), knownInstances_.end(), c.instance) == knownInstances_.end()) {
      fresh.push_back(&c);
    }
  }
  knownInstances_.clear();
  for (const GameControllers::Controller& c : connected) knownInstances_.push_back(c.instance);

  if (firstLook) {
    // What was set up last is read when it is there; else a known controller or a game controller.
    if (GameControllers::Reading()) {
      const GameControllers::Controller read = GameControllers::Read();
      gamepadLayout_ = read.gamepad && !ControllerProfiles::Find(read.guid, read.name);
      return;
    }
    for (const GameControllers::Controller* c : fresh) {
      if (UseController(c->guid, c->name, c->gamepad)) return;
    }
    for (const GameControllers::Controller* c : fresh) {
      Notify(fmt::format("New controller {}: set it up in Options, Controller type", c->name));
    }
    return;
  }
  // The controller plugged in last decides.
  for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
    const GameControllers::Controller& c = **it;
    if (ControllerProfiles::Find(c.guid, c.name)) {
      UseController(c.guid, c.name, c.gamepad);
      Notify(fmt::format("{}: its own set-up is in use", c.name));
      return;
    }
    if (c.gamepad) {
      UseController(c.guid, c.name, true);
      if (PlayerSettings::InputController() == "Touchscreen") {
        PlayerSettings::SetInputController("Radio");
        Notify(fmt::format("Game controller {}: flying with it now", c.name));
      } else {
        Notify(fmt::format("Game controller {} connected", c.name));
      }
      return;
    }
    Notify(fmt::format("New controller {}: set it up in Options, Controller type", c.name));
  }
  // The one read went away: another known controller, or a game controller, takes over.
  if (!GameControllers::Reading()) {
    for (const GameControllers::Controller& c : connected) {
      if (UseController(c.guid, c.name, c.gamepad)) {
        Notify(fmt::format("Flying with {}", c.name));
        return;
      }
    }
  }
}

void MyInput::ReadSwitches() {
  const int instance = GameControllers::ReadInstance();
  if (instance < 0 || !inputFromRadio_) {
    switchController_ = -1;
    return;
  }
  const bool pad = gamepadLayout_ && GameControllers::ReadIsGamepad();
  const bool restart = pad ? GameControllers::PadButton(instance, kPadRestartButton)
                           : RCS::switches.restart.Assigned() && SwitchOn(instance, RCS::switches.restart);
  const RCS::Switch& mode = RCS::switches.flyMode;
  const bool modeToggle = pad || (mode.Assigned() && mode.kind == RCS::Switch::Kind::Button);
  const bool modeOn = pad ? GameControllers::PadButton(instance, kPadFlyModeButton)
                          : modeToggle && SwitchOn(instance, mode);
  const int position = !pad && mode.Assigned() && mode.kind == RCS::Switch::Kind::Axis ? SwitchPosition(instance, mode) : -1;
  const bool first = switchController_ != instance;
  switchController_ = instance;
  const bool restartFlipped = !first && restart && !restartWasOn_;
  const bool toggleFlipped = !first && modeOn && !flyModeWasOn_;
  const bool positionMoved = !first && position >= 0 && position != flyModePosition_;
  restartWasOn_ = restart;
  flyModeWasOn_ = modeOn;
  flyModePosition_ = position;
  if (positionMoved) PlayerSettings::SetCurrentFlyMode(ModeAt(position));
  if (toggleFlipped) FlyModeToggleWanted.Raise();
  if (restartFlipped) RestartWanted.Raise();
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
