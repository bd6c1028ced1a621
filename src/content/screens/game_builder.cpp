#include "content/screens/screen_builders.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "screens/game_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas, MyInput& router) {
  platform::SceneObject& screen = canvas.AddChild("game");
  screen.Add<GameScreen>();
  screen.SetShown(false);
  // The sticks live on the game screen, so they show only in flight.
  router.JL = screen.AddChild("JoystickLeft").Add<YawThrottleJoystick>();
  router.JR = screen.AddChild("JoystickRight").Add<platform::OnScreenStick>();
  return screen;
}

}  // namespace content
