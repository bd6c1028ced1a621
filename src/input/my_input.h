#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/controls.h"
#include "platform/scene/component.h"
#include "platform/scene/event.h"
#include "settings/player_settings.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"

namespace platform {
class OnScreenStick;
}
class ControlsTap;
class Quadrocopter;
class YawThrottleJoystick;

/// The one component through which every control input reaches the drone: once per physics
/// step it reads the sticks or the transmitter and hands yaw, throttle, roll and pitch to the
/// drone's control law. With the transmitter chosen and none connected it gives no input (its
/// axes would all read 0, which the throttle mapping makes half throttle); the on-screen sticks
/// stay hidden, and reading resumes with the first frame after it is plugged back.
class MyInput : public platform::Component {
 public:
  static MyInput* Instance() { return instance_; }

  // Scene set-up.
  platform::Ref<YawThrottleJoystick> JL;      ///< left stick: yaw, throttle
  platform::Ref<platform::OnScreenStick> JR;  ///< right stick: roll, pitch

  /// The controls handed to the drone at the latest physics step.
  const Controls& Current() const { return controls_; }
  bool InputFromRadio() const { return inputFromRadio_; }
  /// The transmitter is the source but no controller is connected to read: the router then gives
  /// no input at all (throttle 0, sticks centred) and the game screen says so.
  bool TransmitterMissing() const;

  /// Follows the controller type: "Touchscreen" shows the sticks, "Radio" reads the transmitter.
  void SwitchController(const std::string& controller);

  /// Hands every step's controls to `tap` before the drone gets them (null: none). The tap must
  /// outlive its use or be taken away again.
  void SetControlsTap(ControlsTap* tap) { tap_ = tap; }

  /// What this connected controller gives: the mapping in use for the controller read, its own
  /// profile for another, the usual layout for a game controller with none; false when it is
  /// none of these (an unknown controller) or has gone.
  bool MappedOf(int instance, Controls& out) const;
  /// The controller read is a game controller flown on the usual layout, with no profile of its
  /// own: left stick yaw and throttle ("centre is hover"), right stick roll and pitch, left
  /// shoulder restart, right shoulder flight mode.
  bool GamepadLayout() const { return gamepadLayout_; }

  /// The latest notice about a controller that came ("" for none) and the real time it was
  /// given (platform::Time::RealTime); the game screen shows it for a few seconds.
  const std::string& ControllerNotice() const { return notice_; }
  double ControllerNoticeTime() const { return noticeTime_; }

  /// A switch of the controller read was flipped to restart; the game screen restarts a flight.
  platform::Event<> RestartWanted;
  /// A flight-mode button (a toggle) was pressed; the game screen switches as its button does.
  platform::Event<> FlyModeToggleWanted;

  /// The game-controller buttons of the usual layout (SDL's numbers).
  static constexpr int kPadRestartButton = 9;   // left shoulder
  static constexpr int kPadFlyModeButton = 10;  // right shoulder

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnStep() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void ResetLeftStick();
  /// Listener of the stick-size setting: resets the left stick when the size is a new one.
  void StickSizeChanged(float size);
  void ListenRadio();
  void ListenDisplay();
  /// Throttle 0, sticks centred.
  void GiveNoInput();
  void ListenGamepad(int instance);
  Controls GamepadReading(int instance) const;
  /// Acts on controllers that came or went: a known one's profile is used at once, a game
  /// controller flies on its usual layout, an unknown one gets a notice that asks for the set-up.
  void WatchControllers();
  /// Reads the switches of the controller read and acts on the ones flipped since the last frame.
  void ReadSwitches();
  void Notify(std::string text);
  /// Makes the controller the one read, with its profile or the gamepad layout; false for one
  /// with neither.
  bool UseController(const std::string& guid, const std::string& name, bool gamepad);

  static inline MyInput* instance_ = nullptr;
  platform::Ref<Quadrocopter> quad_;
  Controls controls_;
  bool inputFromRadio_ = false;
  float joystickSize_ = 0;  // the stick size last applied
  ControlsTap* tap_ = nullptr;
  float deadband_ = 0.02f;  // the setting, kept from its event: the step reads no store
  bool gamepadLayout_ = false;
  std::uint64_t seenConnections_ = 0;
  bool lookedAtControllers_ = false;
  std::vector<int> knownInstances_;
  std::string notice_;
  double noticeTime_ = 0;
  // The switches as of the last frame, for their edges; -1 while not yet read (a switch already
  // on when its controller comes does nothing).
  int switchController_ = -1;
  bool restartWasOn_ = false;
  bool flyModeWasOn_ = false;
  int flyModePosition_ = -1;
};
