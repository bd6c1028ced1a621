#pragma once

#include "input/keyboard_sticks.h"
#include "input/controls.h"

namespace platform {
class OnScreenStick;
}
class YawThrottleJoystick;

/// A person at the keyboard: which keys to hold in this frame so that the on-screen sticks, moved
/// by KeyboardSticks, follow the sticks a pilot wants. The throttle is raised or lowered until it
/// is near the wanted one; a sprung axis is held out while it is short of the wanted deflection
/// and let spring back while it is past it, so it hovers about it, as a tapping finger keeps it.
class KeyboardPilot {
 public:
  /// How close (stick units) is close enough, below which a key is let go.
  static constexpr float kThrottleSlack = 0.02f;
  /// A wanted deflection smaller than this is no deflection: no key.
  static constexpr float kAxisSlack = 0.05f;

  static KeyboardSticks::Keys Keys(const Controls& wanted, const YawThrottleJoystick& left,
                                   const platform::OnScreenStick& right);
};
