#include "content/screens/screen_builders.h"
#include "screens/game_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas, MyInput& router) {
  platform::SceneObject& screen = canvas.AddChild("game");
  screen.Add<GameScreen>();
  screen.SetShown(false);
  // The sticks live on the game screen, so they show only in flight.
  BuildTouchSticks(screen, router);
  return screen;
}

}  // namespace content
