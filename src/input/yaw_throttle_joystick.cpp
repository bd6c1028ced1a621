#include "input/yaw_throttle_joystick.h"

void YawThrottleJoystick::OnStart() {
  OnScreenStick::OnStart();
  SetInput(platform::Vec2(0, -1));
}

void YawThrottleJoystick::PointerUp() {
  // Only yaw springs back; the throttle holds where the thumb left it.
  input_.x = 0;
  PlaceHandle();
}
