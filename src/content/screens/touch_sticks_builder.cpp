#include "content/screens/screen_builders.h"
#include "input/joystick_size_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/scene/scene_object.h"

using platform::OnScreenStick;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// At stick size 0: the centre 160 px above the bottom edge (and as far from the side edge),
// 220 px across, in the screens' 1280 x 720 layout (scaled with it to fit the window). The size
// slider's largest setting doubles both and still leaves the two sticks apart on any window the
// layout fits.
constexpr float kCornerDistance = 160;
constexpr Vec2 kSize{220, 220};
constexpr Vec2 kHandleSize{90, 90};
constexpr float kDeadZone = 0.05f;

void SetUp(OnScreenStick& stick, bool isRight) {
  stick.size = kSize;
  stick.handleSize = kHandleSize;
  stick.deadZone = kDeadZone;
  // The size controller places the stick in its corner of the window, whatever its size.
  JoystickSizeController& sizer = stick.Object().Add<JoystickSizeController>();
  sizer.Joystick = stick;
  sizer.isRight = isRight;
  sizer.cornerDistance = kCornerDistance;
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
