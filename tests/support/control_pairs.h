#pragma once

#include "input/controls.h"
#include "platform/core/math.h"

namespace testsupport {

// The controls as the two stick pairs a test moves: (yaw, throttle) on the left stick and
// (roll, pitch) on the right, so a check reads like the sticks it set.
inline platform::Vec2 YawThrottle(const Controls& c) { return {c.yaw, c.throttle}; }
inline platform::Vec2 RollPitch(const Controls& c) { return {c.roll, c.pitch}; }

}  // namespace testsupport
