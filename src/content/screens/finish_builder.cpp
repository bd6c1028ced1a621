/*
 * Builds the screen shown for a completed track: a panel, two labels and two buttons, with the
 * labels and buttons handed to the FinishScreen component.
 */
#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/button.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/scene_object.h"
#include "screens/finish_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildFinishScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = kit::ScreenObject(canvas, "finish");
  FinishScreen& finish = screen.Add<FinishScreen>();
  // Added before the texts and buttons so that they are drawn over it.
  kit::AddImage(screen, "Panel", {0, 0}, {640, 440}, {0.08f, 0.09f, 0.11f, 0.92f});
  finish.header = kit::AddLabel(screen, "header", {0, 160}, "Track completed!", {600, 60}, 44);
  // Up to three lines: "Your time:", the time and the record line.
  finish.finishInfo = kit::AddLabel(screen, "finishInfo", {0, 30}, "", {600, 160}, 32);
  finish.restartBtn = kit::AddButton(screen, "restartBtn", {-150, -140}, "Restart", {260, 70});
  // The button centres are 300 apart and each is 260 wide, which leaves a gap of 40.
  finish.menuBtn = kit::AddButton(screen, "menuBtn", {150, -140}, "Menu", {260, 70});
  return screen;
}

}  // namespace content
