#include "content/screens/screen_builders.h"
#include "input/select_controller_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildSelectControllerScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("selectController");
  screen.Add<SelectControllerScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
