#include "content/screens/screen_builders.h"
#include "world/select_location_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildSelectLocationScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("selectLocation");
  screen.Add<SelectLocationScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
