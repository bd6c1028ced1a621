#include <string>

#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "input/keyboard_sticks.h"
#include "net/board/board_lines.h"
#include "platform/ui/input_field.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/slider.h"
#include "screens/options_screen.h"

using platform::Label;
using platform::SceneObject;

namespace content {

namespace {

/// One settings row: its caption on the left, the slider on the right.
platform::Slider& SliderRow(SceneObject& screen, const char* name, const char* caption, float y, float min, float max) {
  kit::AddLabel(screen, (std::string(name) + "Caption").c_str(), {-230, y}, caption, {260, 40}).alignment =
      Label::Alignment::Right;
  return kit::AddSlider(screen, name, {110, y}, min, max);
}

/// A text setting: its caption above the field.
platform::InputField& InputRow(SceneObject& screen, const char* name, const char* caption, float y,
                               const char* placeholder) {
  kit::AddLabel(screen, (std::string(name) + "Caption").c_str(), {480, y}, caption, {280, 36}, 24);
  SceneObject& object = screen.AddChild(name);
  object.SetLocalPosition({480, y - 45, 0});
  platform::InputField& field = object.Add<platform::InputField>();
  field.size = {280, 44};
  field.fontSize = 20;
  field.placeholder = placeholder;
  return field;
}

}  // namespace

platform::Ref<SceneObject> BuildOptionsScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "options");
  // Dims the frozen flight or the menu behind the settings.
  kit::AddBackdrop(screen, {1280, 720}, {0.05f, 0.07f, 0.1f, 0.85f});
  OptionsScreen& options = screen.Add<OptionsScreen>();

  kit::AddLabel(screen, "title", {0, 290}, "Options", {600, 60}, 40);
  options.joystickSensitivitySlider = SliderRow(screen, "joystickSensitivitySlider", "Stick sensitivity", 200, -1, 1);
  options.joystickSizeSlider = SliderRow(screen, "joystickSizeSlider", "Stick size", 130, -0.5f, 1);
  options.cameraAngleSlider = SliderRow(screen, "cameraAngleSlider", "Camera angle", 60, -45, 45);
  options.volumeSlider = SliderRow(screen, "volumeSlider", "Volume", -10, 0, 1);

  // The on/off options; their captions say which way each is.
  options.flightDisplayBtn = kit::AddButton(screen, "flightDisplayBtn", {-150, -90}, "Flight display");
  options.ghostBtn = kit::AddButton(screen, "ghostBtn", {150, -90}, "Ghost");

  options.selectInputController = kit::AddButton(screen, "selectInputController", {-150, -160}, "Controller type");
  options.calibrateAxis = kit::AddButton(screen, "calibrateAxis", {150, -160}, "Calibrate axes");
  options.selectTrackBtn = kit::AddButton(screen, "selectTrackBtn", {-150, -230}, "Select track");
  options.backBtn = kit::AddButton(screen, "backBtn", {150, -230}, "Back");

  kit::AddLabel(screen, "keyboardHelp", {0, -300}, KeyboardSticks::kHelpText, {1200, 36}, 20);

  // The leaderboard, in the right-hand column: its address (empty: off) and the pilot's name.
  board::BoardOptions& boardOptions = screen.Add<board::BoardOptions>();
  boardOptions.address = InputRow(screen, "leaderboardField", "Leaderboard", 230, "off (no address)");
  boardOptions.pilot = InputRow(screen, "pilotNameField", "Pilot name", 120, "your name on the board");
  return screen;
}

}  // namespace content
