/*
 * Builds the options screen: slider rows, a grid of buttons, a leaderboard column on the right and
 * a full-size rates panel that starts hidden. The widgets are stored in the fields of
 * OptionsScreen, BoardOptions and RatesScreen components. Order matters in two places: slider rows
 * must exist before their captions are looked up by name, and the rates panel must come last to
 * cover the rest.
 */
#include <string>

#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "flight/rate_curve.h"
#include "input/keyboard_sticks.h"
#include "net/board/board_lines.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "screens/options_screen.h"
#include "screens/rates_screen.h"
#include "settings/flight_settings.h"

using platform::Label;
using platform::SceneObject;

namespace content {

namespace {

/// One settings row: its caption on the left, the slider on the right.
platform::Slider& SliderRow(SceneObject& screen, const char* name, const char* caption, float y, float min, float max) {
  // The caption is named after the slider plus "Caption", the name CaptionOf searches for; change
  // the two together.
  kit::AddLabel(screen, (std::string(name) + "Caption").c_str(), {-230, y}, caption, {260, 40}).alignment =
      Label::Alignment::Right;
  return kit::AddSlider(screen, name, {110, y}, min, max);
}

// Finds the label SliderRow made for the slider called `name`, so it works only after that row is
// built. Gives null when no such child is found.
Label* CaptionOf(SceneObject& screen, const std::string& name) {
  SceneObject* object = screen.FindChild(name + "Caption");
  return object ? object->Get<Label>() : nullptr;
}

/// The rates panel over the options: a backdrop that takes every press, the presets, the curve
/// of one axis with its values and plot, and the airframe's settings.
platform::Ref<RatesScreen> BuildRatesScreen(SceneObject& options) {
  SceneObject& panel = kit::Group(options, "ratesScreen");
  // Fully opaque, unlike the options' own backdrop, so the settings behind do not show through;
  // blocking the pointer keeps presses from reaching their buttons.
  kit::AddBackdrop(panel, {1280, 720}, {0.05f, 0.07f, 0.1f, 1}).blocksPointer = true;
  RatesScreen& rates = panel.Add<RatesScreen>();
  kit::AddLabel(panel, "ratesTitle", {0, 300}, "Rates", {600, 56}, 36);
  rates.presetCaption = kit::AddLabel(panel, "presetCaption", {-300, 245}, "", {400, 36}, 22);
  // One button per preset, at the preset's own index, so presetBtns needs a slot for each. Steps
  // of 200 with buttons 180 wide leave gaps of 20: the centres are -460, -260, -60 and so on.
  for (size_t i = 0; i < Rates::Presets().size(); ++i) {
    const char* name = Rates::Presets()[i].name;
    rates.presetBtns[i] = kit::AddButton(panel, (std::string(name) + "RatesBtn").c_str(),
                                         {-460 + 200 * static_cast<float>(i), 185}, name, {180, 50});
  }
  rates.axisBtn = kit::AddButton(panel, "rateAxisBtn", {-460, 115}, "Axis", {180, 50});
  rates.curveBtn = kit::AddButton(panel, "rateCurveBtn", {-220, 115}, "Curve", {260, 50});
  // Three rows 60 apart, at y 50, -10 and -70; the tilt row below continues the step at -130.
  // Caption and slider share an index, so valueCaptions[i] belongs to valueSliders[i]. The
  // captions start empty because no text is known here.
  for (size_t i = 0; i < 3; ++i) {
    const float y = 50 - 60 * static_cast<float>(i);
    const std::string name = "rateValue" + std::to_string(i) + "Slider";
    Label& caption = kit::AddLabel(panel, (name + "Caption").c_str(), {-420, y}, "", {260, 36}, 22);
    caption.alignment = Label::Alignment::Right;
    rates.valueCaptions[i] = caption;
    rates.valueSliders[i] = kit::AddSlider(panel, name.c_str(), {-120, y}, 0, 1, {300, 36});
  }
  rates.maxTiltCaption = kit::AddLabel(panel, "maxTiltSliderCaption", {-420, -130}, "", {260, 36}, 22);
  rates.maxTiltCaption->alignment = Label::Alignment::Right;
  // The limits come from FlightSettings, so the slider's range follows the setting's own when that
  // changes.
  rates.maxTiltSlider = kit::AddSlider(panel, "maxTiltSlider", {-120, -130}, FlightSettings::kMinMaxTilt,
                                      FlightSettings::kMaxMaxTilt, {300, 36});
  rates.airframeBtn = kit::AddButton(panel, "airframeBtn", {-460, -200}, "Airframe", {240, 50});
  rates.uptiltBtn = kit::AddButton(panel, "uptiltBtn", {-200, -200}, "Uptilt", {240, 50});
  rates.batteryBtn = kit::AddButton(panel, "batteryBtn", {60, -200}, "Battery sag", {240, 50});

  // The plot, right of the values: stick across (-1 to 1), degrees per second up.
  const platform::Vec2 plotAt{380, 40};
  const platform::Vec2 plotSize{360, 300};
  rates.plotFrame = kit::AddImage(panel, "ratePlot", plotAt, plotSize, {0.12f, 0.15f, 0.2f, 1});
  // Both axis lines are centred on the frame and take their length from its size, so moving or
  // resizing the plot needs only plotAt and plotSize. They cross in the middle, where the stick is
  // at zero.
  kit::AddImage(panel, "ratePlotAxisX", plotAt, {plotSize.x, 2}, {0.5f, 0.55f, 0.6f, 1});
  kit::AddImage(panel, "ratePlotAxisY", plotAt, {2, plotSize.y}, {0.5f, 0.55f, 0.6f, 1});
  // All the dots start stacked at the plot's centre and share one name, so plotDots is the way to
  // tell them apart. The odd count allows one in the middle: spread evenly from -1 to 1, 61 dots
  // lie 1/30 apart and the one at index 30 falls on zero.
  for (int i = 0; i < 61; ++i) {
    rates.plotDots.emplace_back(kit::AddImage(panel, "ratePlotDot", plotAt, {6, 6}, {1.0f, 0.6f, 0.15f, 1}));
  }
  rates.plotCaption = kit::AddLabel(panel, "ratePlotCaption", {380, -135}, "", {360, 30}, 20);
  kit::AddLabel(panel, "ratePlotTitle", {380, 215}, "degrees per second by stick", {360, 30}, 18);

  rates.backBtn = kit::AddButton(panel, "ratesBackBtn", {380, -270}, "Back", {240, 56});
  // Hidden from the start, as its backdrop would otherwise cover the options and take their
  // presses.
  panel.SetShown(false);
  return rates;
}

/// A text setting: its caption above the field.
platform::InputField& InputRow(SceneObject& screen, const char* name, const char* caption, float y,
                               const char* placeholder) {
  // `y` is the caption's height on the screen and the field hangs 45 below it: 230 puts the
  // leaderboard field at 185. With heights of 36 and 44 that leaves 5 between them.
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
  // The last two numbers are the slider's lowest and highest values. The rows are 55 apart, from
  // 220 down to 0.
  options.joystickSensitivitySlider = SliderRow(screen, "joystickSensitivitySlider", "Stick sensitivity", 220, -1, 1);
  options.joystickSizeSlider = SliderRow(screen, "joystickSizeSlider", "Stick size", 165, -0.5f, 1);
  // The camera's uptilt, shown the way up is: to the right looks up, to 80 degrees.
  options.cameraAngleSlider = SliderRow(screen, "cameraAngleSlider", "Camera uptilt", 110, -45, 80);
  options.fieldOfViewSlider = SliderRow(screen, "fieldOfViewSlider", "Field of view", 55, 80, 150);
  options.volumeSlider = SliderRow(screen, "volumeSlider", "Volume", 0, 0, 1);
  // SliderRow returns only the slider, so these captions are fetched by name. The strings must
  // match the rows above: a renamed row still compiles but leaves null here.
  options.sensitivityCaption = CaptionOf(screen, "joystickSensitivitySlider");
  options.cameraAngleCaption = CaptionOf(screen, "cameraAngleSlider");
  options.fieldOfViewCaption = CaptionOf(screen, "fieldOfViewSlider");

  // The on/off options; their captions say which way each is.
  options.flightDisplayBtn = kit::AddButton(screen, "flightDisplayBtn", {-150, -90}, "Flight display");
  options.ghostBtn = kit::AddButton(screen, "ghostBtn", {150, -90}, "Ghost");
  options.flightModelBtn = kit::AddButton(screen, "flightModelBtn", {450, -90}, "Flight model");

  options.selectInputController = kit::AddButton(screen, "selectInputController", {-150, -160}, "Controller type");
  options.calibrateAxis = kit::AddButton(screen, "calibrateAxis", {150, -160}, "Calibrate axes");
  options.ratesBtn = kit::AddButton(screen, "ratesBtn", {450, -160}, "Rates");
  options.selectTrackBtn = kit::AddButton(screen, "selectTrackBtn", {-150, -230}, "Select track");
  options.backBtn = kit::AddButton(screen, "backBtn", {150, -230}, "Back");

  kit::AddLabel(screen, "keyboardHelp", {0, -300}, KeyboardSticks::kHelpText, {1200, 36}, 20);

  // The leaderboard, in the right-hand column: its address (empty: off) and the pilot's name.
  board::BoardOptions& boardOptions = screen.Add<board::BoardOptions>();
  // BoardOptions sits on the same object as OptionsScreen but holds the leaderboard widgets
  // itself.
  boardOptions.address = InputRow(screen, "leaderboardField", "Leaderboard", 230, "off (no address)");
  boardOptions.pilot = InputRow(screen, "pilotNameField", "Pilot name", 120, "your name on the board");
  // Other pilots' ghosts from the board, beside the own one.
  boardOptions.raceLeader = kit::AddButton(screen, "raceLeaderBtn", {480, 22}, "Race the leader", {280, 44});
  boardOptions.raceAhead = kit::AddButton(screen, "raceAheadBtn", {480, -28}, "Race the pilot just ahead", {280, 44});
  for (platform::Button* button : {boardOptions.raceLeader.Get(), boardOptions.raceAhead.Get()}) {
    // The font is set on the button's child named "caption"; a button without one is left as it
    // is.
    if (SceneObject* caption = button->Object().FindChild("caption")) caption->Get<Label>()->fontSize = 18;
  }
  // Last, over everything else of the screen.
  options.ratesScreen = BuildRatesScreen(screen);
  return screen;
}

}  // namespace content
