#include "input/keyboard_sticks.h"

#include <algorithm>

#include "input/controls.h"
#include "input/yaw_throttle_joystick.h"

using platform::Vec2;

// The clamp makes an axis land on exactly 0, which the rest tests in Update compare against.
float KeyboardSticks::Follow(float current, float target, float step) {
  if (current < target) return std::min(current + step, target);
  return std::max(current - step, target);
}

float KeyboardSticks::ThrottleKey(bool down, bool& wasDown, float& heldSeconds, float realSeconds) const {
  float change = 0;
  if (down && !wasDown) {
    change = kThrottleStep;
    heldSeconds = 0;
  } else if (down) {
    heldSeconds += realSeconds;
    // Past the delay the rate rises from 0 to its full value over the ramp, so a key held a
    // little longer than a tap still moves the throttle gently.
    const float ramp = std::clamp((heldSeconds - kThrottleHoldDelay) / kThrottleRampSeconds, 0.0f, 1.0f);
    change = kThrottleRate * ramp * realSeconds;
  }
  wasDown = down;
  return change;
}

void KeyboardSticks::Update(const Keys& keys, float realSeconds, YawThrottleJoystick& left,
                            platform::OnScreenStick& right, float hoverThrottle) {
  const float axisStep = realSeconds / kAxisSeconds;
  const float up = ThrottleKey(keys.throttleUp, upWasDown_, upHeld_, realSeconds);
  const float down = ThrottleKey(keys.throttleDown, downWasDown_, downHeld_, realSeconds);
  const bool hover = keys.hover && !hoverWasDown_;
  hoverWasDown_ = keys.hover;
  const bool leftKeys = keys.throttleUp || keys.throttleDown || keys.hover || keys.yawLeft || keys.yawRight;
  if (!left.Held() && (leftKeys || leftActive_)) {
    Vec2 input = left.Input();
    float throttle = Controls::ThrottleFromAxis(input.y);
    if (hover) throttle = hoverThrottle;
    throttle = std::clamp(throttle + up - down, 0.0f, 1.0f);
    if (up != 0 || down != 0 || hover) input.y = Controls::AxisFromThrottle(throttle);
    const float yawTarget = (keys.yawRight ? 1.0f : 0.0f) - (keys.yawLeft ? 1.0f : 0.0f);
    input.x = Follow(input.x, yawTarget, axisStep);
    left.SetStikPosition(input);
    // Keep following until yaw is back at centre; the throttle stays where it is.
    leftActive_ = leftKeys || input.x != 0;
  }
  const bool rightKeys = keys.pitchForward || keys.pitchBack || keys.rollLeft || keys.rollRight;
  if (!right.Held() && (rightKeys || rightActive_)) {
    Vec2 input = right.Input();
    Vec2 target((keys.rollRight ? 1.0f : 0.0f) - (keys.rollLeft ? 1.0f : 0.0f),
                (keys.pitchForward ? 1.0f : 0.0f) - (keys.pitchBack ? 1.0f : 0.0f));
    // A thumb pushes a diagonal to the rim, not to the corner.
    if (glm::length(target) > 1) target = glm::normalize(target);
    input.x = Follow(input.x, target.x, axisStep);
    input.y = Follow(input.y, target.y, axisStep);
    if (glm::length(input) > 1) input = glm::normalize(input);
    right.SetInput(input);
    rightActive_ = rightKeys || input != Vec2(0, 0);
  }
}
