/*
 * Feeds a KeyboardSticks made-up key states in fixed 10 ms updates and checks what it writes to
 * two on-screen sticks in a bare scene. Yaw and throttle land on the left stick, roll and pitch on
 * the right one. The keyboard object carries its ramps from update to update, so consecutive holds
 * in a test continue one another, and a throttle key counts as pressed anew only after an update
 * without it.
 */
#include "input/keyboard_sticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "input/yaw_throttle_joystick.h"
#include "platform/scene/scene.h"

namespace {

class KeyboardSticksTest : public testing::Test {
 protected:
  platform::Scene scene{std::make_unique<platform::FixedFrameClock>()};
  YawThrottleJoystick& left = scene.Create("JoystickLeft").Add<YawThrottleJoystick>();
  platform::OnScreenStick& right = scene.Create("JoystickRight").Add<platform::OnScreenStick>();
  KeyboardSticks keyboard;

  void Hold(const KeyboardSticks::Keys& keys, float seconds) {
    // The count is truncated to whole updates, so 0.5 s gives 50 of them. The last argument is the
    // throttle the hover key sets.
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) keyboard.Update(keys, 0.01f, left, right, 0.62f);
  }
};

TEST_F(KeyboardSticksTest, ThrottleHoldsWhereItIsLeftWhileYawRollAndPitchSpringBack) {
  KeyboardSticks::Keys keys;
  keys.throttleUp = true;
  keys.yawRight = true;
  keys.pitchForward = true;
  keys.rollLeft = true;
  Hold(keys, 0.5f);
  EXPECT_NEAR(left.Throttle(), 0.01f, 1e-4f) << "one step, and no more for the first half second";
  EXPECT_FLOAT_EQ(left.Horizontal(), 1.0f);
  // Forward and left together: a diagonal at the rim of the stick.
  EXPECT_NEAR(right.Vertical(), std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(right.Horizontal(), -std::sqrt(0.5f), 1e-5f);

  Hold({}, 0.5f);
  EXPECT_NEAR(left.Throttle(), 0.01f, 1e-4f) << "the throttle stays";
  EXPECT_FLOAT_EQ(left.Horizontal(), 0.0f);
  EXPECT_FLOAT_EQ(right.Input().x, 0.0f);
  EXPECT_FLOAT_EQ(right.Input().y, 0.0f);

  keys = {};
  keys.throttleDown = true;
  Hold(keys, 2.0f);
  EXPECT_FLOAT_EQ(left.Throttle(), 0.0f) << "limited at the bottom";
}

// A tap moves the throttle one step; held, it waits half a second, ramps up over the next half
// and then moves half the range a second; the hover key sets the hover throttle given.
TEST_F(KeyboardSticksTest, ThrottleTapsStepHoldsRampAndTheHoverKeySetsTheHoverThrottle) {
  KeyboardSticks::Keys up;
  up.throttleUp = true;
  // One update with the key and five without: the release makes the next call a new press worth a
  // full step, so five calls give 5 * 0.01 = 0.05.
  auto tap = [&](const KeyboardSticks::Keys& keys) {
    keyboard.Update(keys, 0.01f, left, right, 0.62f);
    Hold({}, 0.05f);
  };
  for (int i = 0; i < 5; ++i) tap(up);
  EXPECT_NEAR(left.Throttle(), 0.05f, 1e-5f);

  Hold(up, 1.0f);  // a step, half a second of nothing, half a second of ramp (0.125 in all)
  // The ramp climbs from 0 to 0.5 a second, averaging 0.25 over its half second, hence 0.125 and a
  // total of 0.185. The tolerance equals one update at full speed, which covers cutting the ramp
  // into 10 ms pieces.
  EXPECT_NEAR(left.Throttle(), 0.05f + 0.01f + 0.125f, 5e-3f);
  const float afterRamp = left.Throttle();
  // No update without the key lies between this hold and the last, so there is no new step or
  // wait: 0.4 s at 0.5 a second adds 0.2.
  Hold(up, 0.4f);
  EXPECT_NEAR(left.Throttle() - afterRamp, 0.2f, 1e-3f) << "half the range a second";
  Hold({}, 1.0f);
  EXPECT_NEAR(left.Throttle() - afterRamp, 0.2f, 1e-3f) << "held where it was left";

  KeyboardSticks::Keys hover;
  hover.hover = true;
  Hold(hover, 0.3f);  // held, it sets the hover throttle once
  EXPECT_NEAR(left.Throttle(), 0.62f, 1e-5f);
  KeyboardSticks::Keys down;
  down.throttleDown = true;
  tap(down);
  tap(down);
  EXPECT_NEAR(left.Throttle(), 0.60f, 1e-5f);
  // From 0.60 the step and the ramp take 0.135, and the remaining 0.465 goes in 0.93 s, so the
  // bottom is reached after about 1.9 s of the three.
  Hold(down, 3.0f);
  EXPECT_FLOAT_EQ(left.Throttle(), 0.0f) << "limited at the bottom";
}

TEST_F(KeyboardSticksTest, AStickTheKeyboardNeverTouchedIsLeftToTouch) {
  right.SetInput({0.3f, -0.2f});  // as a thumb left it
  // With no key ever pressed, the updates must not write a centred value over the input set on the
  // stick.
  Hold({}, 0.5f);
  EXPECT_FLOAT_EQ(right.Input().x, 0.3f);
  EXPECT_FLOAT_EQ(right.Input().y, -0.2f);
}

// One sprung axis of the keyboard: its key, and where it shows on the sticks.
struct SprungAxis {
  const char* name;
  bool KeyboardSticks::Keys::*key;
  float sign;  // the direction the key pushes
  bool onLeft;
  bool horizontal;
};
const SprungAxis kSprungAxes[] = {
    {"yaw right", &KeyboardSticks::Keys::yawRight, 1, true, true},
    {"yaw left", &KeyboardSticks::Keys::yawLeft, -1, true, true},
    {"roll right", &KeyboardSticks::Keys::rollRight, 1, false, true},
    {"roll left", &KeyboardSticks::Keys::rollLeft, -1, false, true},
    {"pitch forward", &KeyboardSticks::Keys::pitchForward, 1, false, false},
    {"pitch back", &KeyboardSticks::Keys::pitchBack, -1, false, false},
};

TEST_F(KeyboardSticksTest, AKeyDeflectsItsAxisOverAboutAThirdOfASecondAndItSpringsBackTheSameWay) {
  for (const SprungAxis& axis : kSprungAxes) {
    SCOPED_TRACE(axis.name);
    auto reading = [&] {
      const platform::OnScreenStick& stick = axis.onLeft ? static_cast<platform::OnScreenStick&>(left) : right;
      // Multiplying by the sign makes a push in either direction read from 0 up to +1, so the
      // expectations below fit every row.
      return axis.sign * (axis.horizontal ? stick.Input().x : stick.Input().y);
    };
    KeyboardSticks::Keys keys;
    keys.*axis.key = true;
    Hold(keys, 0.1f);
    EXPECT_NEAR(reading(), 1 / 3.0f, 1e-4f) << "a tap is a small deflection";
    Hold(keys, 0.1f);
    EXPECT_NEAR(reading(), 2 / 3.0f, 1e-4f);
    // This brings the hold to 35 updates where 30 suffice, so rounding in the sum cannot leave the
    // axis just short of 1.
    Hold(keys, 0.15f);
    EXPECT_FLOAT_EQ(reading(), 1.0f) << "full after about 0.3 s";
    Hold(keys, 0.5f);
    EXPECT_FLOAT_EQ(reading(), 1.0f) << "and no further";

    Hold({}, 0.15f);
    EXPECT_NEAR(reading(), 0.5f, 1e-4f) << "springing back, not snapping";
    Hold({}, 0.2f);
    EXPECT_FLOAT_EQ(reading(), 0.0f);
  }
}

TEST_F(KeyboardSticksTest, TheRightStickStaysWithinLengthOneOnEveryDiagonal) {
  struct Diagonal {
    const char* name;
    bool KeyboardSticks::Keys::*roll;
    bool KeyboardSticks::Keys::*pitch;
    platform::Vec2 end;
  };
  const float d = std::sqrt(0.5f);
  const Diagonal diagonals[] = {
      {"forward right", &KeyboardSticks::Keys::rollRight, &KeyboardSticks::Keys::pitchForward, {d, d}},
      {"forward left", &KeyboardSticks::Keys::rollLeft, &KeyboardSticks::Keys::pitchForward, {-d, d}},
      {"back right", &KeyboardSticks::Keys::rollRight, &KeyboardSticks::Keys::pitchBack, {d, -d}},
      {"back left", &KeyboardSticks::Keys::rollLeft, &KeyboardSticks::Keys::pitchBack, {-d, -d}},
  };
  for (const Diagonal& diagonal : diagonals) {
    SCOPED_TRACE(diagonal.name);
    // Roll first, then both: the stick swings from the side to the diagonal along the rim.
    KeyboardSticks::Keys keys;
    keys.*diagonal.roll = true;
    // 0.4 s brings roll to its full 1; adding a full pitch without a limit would give a length of
    // about 1.41.
    Hold(keys, 0.4f);
    keys.*diagonal.pitch = true;
    float longest = 0;
    // Updated one by one rather than through Hold, so that the length is seen after every update
    // and not just at the end.
    for (int i = 0; i < 60; ++i) {
      keyboard.Update(keys, 0.01f, left, right, 0.62f);
      longest = std::max(longest, glm::length(right.Input()));
    }
    EXPECT_LE(longest, 1.0f + 1e-6f);
    EXPECT_NEAR(right.Input().x, diagonal.end.x, 1e-5f);
    EXPECT_NEAR(right.Input().y, diagonal.end.y, 1e-5f);
    Hold({}, 0.5f);
    EXPECT_EQ(right.Input(), platform::Vec2(0, 0));
  }
}

}  // namespace
