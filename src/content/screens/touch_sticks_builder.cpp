#include "content/screens/screen_builders.h"
#include "input/joystick_size_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/on_screen_stick.h"
#include "platform/scene_object.h"

using platform::OnScreenStick;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// At stick size 0: the centre 160 px above the bottom edge (and as far from the side edge),
// 220 px across. The size slider's largest setting doubles both and still leaves the two
// sticks apart on a 1280 x 720 screen.
constexpr float kHeight = 160;
constexpr Vec2 kSize{220, 220};
constexpr Vec2 kHandleSize{90, 90};
constexpr float kDeadZone = 0.05f;

void SetUp(OnScreenStick& stick, bool isRight) {
  stick.size = kSize;
  stick.handleSize = kHandleSize;
  stick.deadZone = kDeadZone;
  // The size controller takes the height from here and sets the distance from the side edge
  // itself; placed in screen pixels, so the game screen's own position does not matter.
  stick.SetScreenPosition({isRight ? 1280 - kHeight : kHeight, kHeight});
  JoystickSizeController& sizer = stick.Object().Add<JoystickSizeController>();
  sizer.Joystick = stick;
  sizer.isRight = isRight;
}

}  // namespace

void BuildTouchSticks(SceneObject& gameScreen, MyInput& router) {
  YawThrottleJoystick& left = gameScreen.AddChild("JoystickLeft").Add<YawThrottleJoystick>();
  SetUp(left, false);
  OnScreenStick& right = gameScreen.AddChild("JoystickRight").Add<OnScreenStick>();
  SetUp(right, true);
  router.JL = left;
  router.JR = right;
}

}  // namespace content
