#include "content/screens/screen_builders.h"
#include "screens/options_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildOptionsScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("options");
  screen.Add<OptionsScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
