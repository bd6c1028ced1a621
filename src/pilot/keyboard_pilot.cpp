#include "pilot/keyboard_pilot.h"

#include "input/yaw_throttle_joystick.h"

namespace {

/// The positive and negative keys of one sprung axis, for this wanted value and the axis now.
void Tap(float wanted, float now, bool& positive, bool& negative) {
  if (wanted > KeyboardPilot::kAxisSlack) {
    positive = now < wanted;
  } else if (wanted < -KeyboardPilot::kAxisSlack) {
    negative = now > wanted;
  }
}

}  // namespace

KeyboardSticks::Keys KeyboardPilot::Keys(const Controls& wanted, const YawThrottleJoystick& left,
                                         const platform::OnScreenStick& right) {
  KeyboardSticks::Keys keys;
  const float throttle = left.Throttle();
  keys.throttleUp = throttle < wanted.throttle - kThrottleSlack;
  keys.throttleDown = throttle > wanted.throttle + kThrottleSlack;
  Tap(wanted.yaw, left.Input().x, keys.yawRight, keys.yawLeft);
  Tap(wanted.roll, right.Input().x, keys.rollRight, keys.rollLeft);
  Tap(wanted.pitch, right.Input().y, keys.pitchForward, keys.pitchBack);
  return keys;
}
