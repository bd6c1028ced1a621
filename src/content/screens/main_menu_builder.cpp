/*
 * Makes a hidden object under the canvas that carries only the MainMenuScreen component; no
 * widgets are added here.
 */
#include "content/screens/screen_builders.h"
#include "screens/main_menu_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildMainMenuScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("mainMenu");
  screen.Add<MainMenuScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
