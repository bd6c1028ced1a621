/*
 * Lays out the main menu under the canvas at fixed positions and hands the widgets to a
 * MainMenuScreen component on the same root object. The buttons, the message label and its
 * container go into that component's fields, so code outside the builder reaches them there. The
 * frame rate label is not among them: it runs on two components of its own.
 */
#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/fps_counter.h"
#include "screens/fps_display.h"
#include "screens/main_menu_screen.h"
#include "screens/message_hiding.h"
#include "screens/scale_pulse.h"

namespace content {

platform::Ref<platform::SceneObject> BuildMainMenuScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = kit::ScreenObject(canvas, "mainMenu");
  MainMenuScreen& menu = screen.Add<MainMenuScreen>();

  // The drone hovers in the middle of the view: the buttons stand to its left.
  menu.SinglePlayerBtn = kit::AddButton(screen, "SinglePlayerBtn", {-380, 90}, "Single player");
  menu.SinglePlayerBtn->Object().Add<ScalePulse>();
  menu.MultiplayerBtn = kit::AddButton(screen, "MultiplayerBtn", {-380, 0}, "Multiplayer");
  menu.SettingsBtn = kit::AddButton(screen, "SettingsBtn", {-380, -90}, "Settings");

  platform::SceneObject& container = kit::Group(screen, "messageContainer", {0, -250});
  kit::AddBackdrop(container, {980, 110}, {0, 0, 0, 0.7f});
  container.Add<MessageHiding>();
  menu.message = kit::AddLabel(container, "message", {0, 0}, "", {940, 90}, 24);
  // Hiding the container takes the backdrop and the text with it, so the menu starts with no empty
  // box.
  container.SetShown(false);
  menu.messageContainer = container;

  // The frame rate in the top right corner.
  platform::Label& fps = kit::AddLabel(screen, "fps", {600, 335}, "00", {60, 30}, 20);
  fps.Object().Add<FpsCounter>();
  // The label is both the display's host and its target.
  fps.Object().Add<FpsDisplay>()._averageLabel = fps;
  return screen;
}

}  // namespace content
