/*
 * Turns key states into stick movement, a small step per frame, so whatever reads the sticks sees
 * the keys too. Update handles each stick separately: it starts from the stick's current input,
 * moves it and writes it back. The two active flags keep that going after release until the sprung
 * axes rest.
 */
#include "input/keyboard_sticks.h"

#include <algorithm>

#include "input/yaw_throttle_joystick.h"

using platform::Vec2;

// The clamp makes an axis land on exactly 0, which the rest tests in Update compare against.
float KeyboardSticks::Follow(float current, float target, float step) {
  if (current < target) return std::min(current + step, target);
  return std::max(current - step, target);
}

void KeyboardSticks::Update(const Keys& keys, float realSeconds, YawThrottleJoystick& left,
                            platform::OnScreenStick& right) {
  const float axisStep = realSeconds / kAxisSeconds;
  const bool leftKeys = keys.throttleUp || keys.throttleDown || keys.yawLeft || keys.yawRight;
  if (!left.Held() && (leftKeys || leftActive_)) {
    Vec2 input = left.Input();
    // The stick spans 2, from -1 to 1, so at rate 0.8 a 0.02 s frame adds 0.032.
    if (keys.throttleUp) input.y = std::min(input.y + 2 * kThrottleRate * realSeconds, 1.0f);
    if (keys.throttleDown) input.y = std::max(input.y - 2 * kThrottleRate * realSeconds, -1.0f);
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
    // Releasing one key of a diagonal can cross the rim: (0.71, 0.71) stepping 0.1 towards (1, 0)
    // gives (0.81, 0.61), length 1.01.
    if (glm::length(input) > 1) input = glm::normalize(input);
    right.SetInput(input);
    rightActive_ = rightKeys || input != Vec2(0, 0);
  }
}
