#include "pilot/keyboard_pilot.h"

#include <cmath>

#include "input/yaw_throttle_joystick.h"

namespace {

/// The positive and negative keys of one sprung axis, for this wanted value and the axis now.
void Tap(float wanted, float now, bool& positive, bool& negative) {
  // Wanted 0.5 holds the positive key at 0.3 and releases it from 0.5 on; the opposite key is not
  // pressed to come back.
  if (wanted > KeyboardPilot::kAxisSlack) {
    positive = now < wanted;
  } else if (wanted < -KeyboardPilot::kAxisSlack) {
    negative = now > wanted;
  }
}

}  // namespace

KeyboardSticks::Keys KeyboardPilot::Keys(const Controls& wanted, const YawThrottleJoystick& left,
                                         const platform::OnScreenStick& right, float hoverThrottle,
                                         float realSeconds) {
  KeyboardSticks::Keys keys;
  sinceTap_ += realSeconds;
  const float throttle = left.Throttle();
  const float gap = wanted.throttle - throttle;
  // The hover key is the quick way to a throttle near hover: when the hover value lies between
  // where the throttle is and where it is wanted, or close by the wanted one, one press gets there.
  const bool hoverOnTheWay = std::abs(throttle - hoverThrottle) > kTapBand &&
                             ((throttle - hoverThrottle) * (wanted.throttle - hoverThrottle) <= 0 ||
                              std::abs(wanted.throttle - hoverThrottle) < kTapBand);
  if (hoverOnTheWay && !hoverDown_ && std::abs(gap) > kTapBand) {
    keys.hover = true;
    holding_ = 0;
  } else if (std::abs(gap) > kTapBand || (holding_ != 0 && gap * static_cast<float>(holding_) > kThrottleSlack)) {
    // Held until it is about there: the key moves a step, then faster the longer it is held.
    holding_ = gap > 0 ? 1 : -1;
    keys.throttleUp = holding_ > 0;
    keys.throttleDown = holding_ < 0;
  } else {
    holding_ = 0;
    if (!tapDown_ && std::abs(gap) > kThrottleSlack && sinceTap_ >= kTapSeconds) {
      keys.throttleUp = gap > 0;
      keys.throttleDown = gap < 0;
      sinceTap_ = 0;
    }
  }
  tapDown_ = holding_ == 0 && (keys.throttleUp || keys.throttleDown);
  hoverDown_ = keys.hover;
  Tap(wanted.yaw, left.Input().x, keys.yawRight, keys.yawLeft);
  Tap(wanted.roll, right.Input().x, keys.rollRight, keys.rollLeft);
  Tap(wanted.pitch, right.Input().y, keys.pitchForward, keys.pitchBack);
  return keys;
}
