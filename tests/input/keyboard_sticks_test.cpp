#include "input/keyboard_sticks.h"

#include <gtest/gtest.h>

#include "input/yaw_throttle_joystick.h"
#include "platform/scene.h"

namespace {

class KeyboardSticksTest : public testing::Test {
 protected:
  platform::Scene scene{std::make_unique<platform::FixedFrameClock>()};
  YawThrottleJoystick& left = scene.Create("JoystickLeft").Add<YawThrottleJoystick>();
  platform::OnScreenStick& right = scene.Create("JoystickRight").Add<platform::OnScreenStick>();
  KeyboardSticks keyboard;

  void Hold(const KeyboardSticks::Keys& keys, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) keyboard.Update(keys, 0.01f, left, right);
  }
};

TEST_F(KeyboardSticksTest, ThrottleHoldsWhereItIsLeftWhileYawRollAndPitchSpringBack) {
  KeyboardSticks::Keys keys;
  keys.throttleUp = true;
  keys.yawRight = true;
  keys.pitchForward = true;
  keys.rollLeft = true;
  Hold(keys, 0.5f);
  EXPECT_NEAR(left.Throttle(), 0.4f, 1e-4f) << "0.8 of the travel per second, from the bottom";
  EXPECT_FLOAT_EQ(left.Horizontal(), 1.0f);
  EXPECT_FLOAT_EQ(right.Vertical(), 1.0f);
  EXPECT_FLOAT_EQ(right.Horizontal(), -1.0f);

  Hold({}, 0.5f);
  EXPECT_NEAR(left.Throttle(), 0.4f, 1e-4f) << "the throttle stays";
  EXPECT_FLOAT_EQ(left.Horizontal(), 0.0f);
  EXPECT_FLOAT_EQ(right.Input().x, 0.0f);
  EXPECT_FLOAT_EQ(right.Input().y, 0.0f);

  keys = {};
  keys.throttleDown = true;
  Hold(keys, 2.0f);
  EXPECT_FLOAT_EQ(left.Throttle(), 0.0f) << "limited at the bottom";
}

TEST_F(KeyboardSticksTest, AStickTheKeyboardNeverTouchedIsLeftToTouch) {
  right.SetInput({0.3f, -0.2f});  // as a thumb left it
  Hold({}, 0.5f);
  EXPECT_FLOAT_EQ(right.Input().x, 0.3f);
  EXPECT_FLOAT_EQ(right.Input().y, -0.2f);
}

}  // namespace
