#pragma once

#include "platform/core/math.h"

namespace platform {
class OnScreenStick;
}
class YawThrottleJoystick;

/// Flies with the keyboard by moving the two on-screen sticks, as a thumb would: a key moves its
/// axis towards full deflection over a moment and lets it spring back the same way; the throttle
/// holds where it is left; the right stick, like a thumb's, stays within length 1 (a diagonal is
/// two axes at 0.71). A stick held by a pointer is left to the pointer. The shell handles the
/// other keys the help text lists (R, M).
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
  /// Real seconds a sprung axis (yaw, roll, pitch) takes from centre to full deflection while its
  /// key is held, and back to centre once it is let go.
  static constexpr float kAxisSeconds = 0.3f;

  /// The keys as the options screen lists them.
  static constexpr const char* kHelpText =
      "Keyboard: W / S throttle, A / D yaw, arrow keys pitch and roll, R restart, M flight mode";

  /// Once per frame with the real frame time. Does nothing to a stick while no key of it was
  /// ever pressed since the last time it rested, so touch and keyboard can share the sticks.
  void Update(const Keys& keys, float realSeconds, YawThrottleJoystick& left, platform::OnScreenStick& right);

 private:
  static float Follow(float current, float target, float step);
  bool leftActive_ = false;
  bool rightActive_ = false;
};
