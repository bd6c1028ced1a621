#pragma once

#include "input/keyboard_sticks.h"
#include "input/controls.h"

namespace platform {
class OnScreenStick;
}
class YawThrottleJoystick;

/// A person at the keyboard: which keys to press in this frame so that the on-screen sticks, moved
/// by KeyboardSticks, follow the sticks a pilot wants. The throttle goes to the drone's hover value
/// with the hover key when that is on the way, is held up or down for a large change and tapped for
/// a small one (a few taps a second, each one step); a sprung axis is held out while it is short
/// of the wanted deflection and let spring back while it is past it, so it hovers about it, as a
/// tapping finger keeps it.
class KeyboardPilot {
 public:
  /// A wanted throttle within this of the one set needs no key.
  static constexpr float kThrottleSlack = 0.005f;
  /// Up to this far from the wanted throttle it is tapped; beyond, the key is held.
  static constexpr float kTapBand = 0.04f;
  /// Real seconds between two taps of a throttle key, as a finger taps.
  static constexpr float kTapSeconds = 0.1f;
  /// A wanted deflection smaller than this is no deflection: no key.
  static constexpr float kAxisSlack = 0.05f;

  /// Once per frame, with the frame's real time and the drone's hover throttle.
  KeyboardSticks::Keys Keys(const Controls& wanted, const YawThrottleJoystick& left,
                            const platform::OnScreenStick& right, float hoverThrottle, float realSeconds);

 private:
  bool tapDown_ = false;       // a tap's key is down this frame; let go the next
  float sinceTap_ = 1;         // real seconds since the last tap began
  bool hoverDown_ = false;
  int holding_ = 0;            // +1 holding the up key, -1 the down key, 0 neither
};
