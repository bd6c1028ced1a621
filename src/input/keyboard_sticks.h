#pragma once

#include "platform/math.h"

namespace platform {
class OnScreenStick;
}
class YawThrottleJoystick;

/// Flies with the keyboard by moving the two on-screen sticks, as a thumb would: the throttle
/// holds where it is left, yaw, roll and pitch spring back to centre when their keys are let go.
/// A stick held by a pointer is left to the pointer.
class KeyboardSticks {
 public:
  struct Keys {
    bool throttleUp = false, throttleDown = false;  // W, S
    bool yawLeft = false, yawRight = false;         // A, D
    bool pitchForward = false, pitchBack = false;   // Up, Down arrows
    bool rollLeft = false, rollRight = false;       // Left, Right arrows
  };

  /// Full travel of the throttle per real second while its key is held.
  static constexpr float kThrottleRate = 0.8f;
  /// How fast a sprung axis follows its key, in travel per real second.
  static constexpr float kAxisRate = 6.0f;

  /// The keys as the options screen lists them.
  static constexpr const char* kHelpText =
      "Keyboard: W / S throttle, A / D yaw, arrow keys pitch and roll";

  /// Once per frame with the real frame time. Does nothing to a stick while no key of it was
  /// ever pressed since the last time it rested, so touch and keyboard can share the sticks.
  void Update(const Keys& keys, float realSeconds, YawThrottleJoystick& left, platform::OnScreenStick& right);

 private:
  static float Follow(float current, float target, float step);
  bool leftActive_ = false;
  bool rightActive_ = false;
};
