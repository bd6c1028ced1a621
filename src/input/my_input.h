#pragma once

#include <string>

#include "input/controls.h"
#include "platform/scene/component.h"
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

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnStep() override;
  void OnDestroy() override;

 private:
  void ResetLeftStick();
  /// Listener of the stick-size setting: resets the left stick when the size is a new one.
  void StickSizeChanged(float size);
  void ListenRadio();
  void ListenDisplay();
  /// Throttle 0, sticks centred.
  void GiveNoInput();

  static inline MyInput* instance_ = nullptr;
  platform::Ref<Quadrocopter> quad_;
  Controls controls_;
  bool inputFromRadio_ = false;
  float joystickSize_ = 0;  // the stick size last applied
  ControlsTap* tap_ = nullptr;
};
