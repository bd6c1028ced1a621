#include "content/screens/screen_builders.h"
#include "screens/rate_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildRateScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("rate");
  screen.Add<RateScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
