#include "content/screens/screen_builders.h"
#include "world/finish_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildFinishScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("finish");
  screen.Add<FinishScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
