#pragma once

#include "platform/core/math.h"

namespace platform {
class OnScreenStick;
}
class YawThrottleJoystick;

/// Flies with the keyboard by moving the two on-screen sticks, as a thumb would: a key moves its
/// axis towards full deflection over a moment and lets it spring back the same way; the throttle
/// moves a small step per tap and faster while held, the hover key puts it at the drone's hover
/// throttle, and it holds where it is left; the right stick, like a thumb's, stays within length 1 (a diagonal is
/// two axes at 0.71). A stick held by a pointer is left to the pointer. The shell handles the
/// other keys the help text lists (R, M).
class KeyboardSticks {
 public:
  struct Keys {
    bool throttleUp = false, throttleDown = false;  // W, S
    bool yawLeft = false, yawRight = false;         // A, D
    bool pitchForward = false, pitchBack = false;   // Up, Down arrows
    bool rollLeft = false, rollRight = false;       // Left, Right arrows
    bool hover = false;                             // H
  };

  /// The throttle (0..1) one tap of a throttle key adds or takes away.
  static constexpr float kThrottleStep = 0.01f;
  /// Real seconds a throttle key is held before the throttle moves on by itself.
  static constexpr float kThrottleHoldDelay = 0.5f;
  /// Throttle per real second once held: it ramps up to this over kThrottleRampSeconds more.
  static constexpr float kThrottleRate = 0.5f;
  static constexpr float kThrottleRampSeconds = 0.5f;
  /// Real seconds a sprung axis (yaw, roll, pitch) takes from centre to full deflection while its
  /// key is held, and back to centre once it is let go.
  static constexpr float kAxisSeconds = 0.3f;

  /// The keys as the options screen lists them.
  static constexpr const char* kHelpText =
      "Keyboard: W / S throttle (tap 1 %, hold for more), H hover, A / D yaw, arrow keys pitch and roll, "
      "R restart, M flight mode";

  /// Once per frame with the real frame time and the drone's hover throttle (0..1), which the
  /// hover key gives. Does nothing to a stick while no key of it was ever pressed since the last
  /// time it rested, so touch and keyboard can share the sticks.
  void Update(const Keys& keys, float realSeconds, YawThrottleJoystick& left, platform::OnScreenStick& right,
              float hoverThrottle = 0.5f);

 private:
  static float Follow(float current, float target, float step);
  /// The throttle after this frame of one throttle key: a step when it goes down, then the ramp.
  float ThrottleKey(bool down, bool& wasDown, float& heldSeconds, float realSeconds) const;
  bool upWasDown_ = false, downWasDown_ = false, hoverWasDown_ = false;
  float upHeld_ = 0, downHeld_ = 0;
  bool leftActive_ = false;
  bool rightActive_ = false;
};
