#include "content/screens/screen_builders.h"
#include "content/screens/widget_factory.h"
#include "world/finish_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildFinishScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("finish");
  // At the screen centre; everything below is placed relative to it.
  screen.SetLocalPosition({640, 360, 0});
  FinishScreen& finish = screen.Add<FinishScreen>();
  AddImage(screen, "Panel", {0, 0}, {640, 440}, kPanelColor);
  finish.header = AddLabel(screen, "header", {0, 160}, {600, 60}, "Track completed!", 44);
  // Up to three lines: "Your time:", the time and the record line.
  finish.finishInfo = AddLabel(screen, "finishInfo", {0, 30}, {600, 160}, "", 32);
  finish.restartBtn = AddButton(screen, "restartBtn", {-150, -140}, {260, 70}, "Restart");
  finish.menuBtn = AddButton(screen, "menuBtn", {150, -140}, {260, 70}, "Menu");
  screen.SetShown(false);
  return screen;
}

}  // namespace content
