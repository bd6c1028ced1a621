/*
 * Builds the rating screen as one hidden object holding two panels of equal size at the same
 * centre, so only one of them can be read at a time. The RateScreen component is added before the
 * panels because both helpers store references to their widgets in its fields. The code here sets
 * layout and starting state only; it attaches no reaction to a press.
 */
#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/rate_screen.h"

using platform::SceneObject;

namespace content {

namespace {

constexpr platform::Color kPanelColor{0.08f, 0.09f, 0.11f, 0.92f};

// The stars, the heading and OK / Later on one panel.
void BuildMainPanel(SceneObject& screen, RateScreen& rate) {
  SceneObject& panel = kit::Group(screen, "MainScreen");
  rate.MainScreen = panel;
  kit::AddBackdrop(panel, {720, 440}, kPanelColor);
  kit::AddLabel(panel, "header", {0, 160}, "Do you enjoy flying?", {680, 56}, 40);
  kit::AddLabel(panel, "hint", {0, 108}, "Rate the game", {680, 36}, 26);
  // The two arrays run in step: entry i gives both the field to fill and the name of its object,
  // so a change of order has to be made in both.
  platform::Ref<platform::Button>* stars[] = {&rate.starBtn1, &rate.starBtn2, &rate.starBtn3, &rate.starBtn4,
                                              &rate.starBtn5};
  const char* names[] = {"starBtn1", "starBtn2", "starBtn3", "starBtn4", "starBtn5"};
  for (int i = 0; i < 5; ++i) {
    // Star centres run from -240 to 240 in steps of 120, so i = 2 lands at 0; at 96 wide they
    // leave 24 pixels between neighbours.
    SceneObject& object = kit::Group(panel, names[i], {-240.0f + 120.0f * static_cast<float>(i), 10});
    platform::Button& star = object.Add<platform::Button>();
    star.size = {96, 96};
    star.color = {0, 0, 0, 0};
    // The star's picture, on the button's own object; the screen colours it.
    kit::AddBackdrop(object, star.size, rate.unselectedColor).form = platform::Image::Form::Star;
    *stars[i] = star;
  }
  rate.LaterBtn = kit::AddButton(panel, "LaterBtn", {-150, -140}, "Later", {260, 70});
  rate.OkBtn = kit::AddButton(panel, "OkBtn", {150, -140}, "OK", {260, 70});
  // OK starts unusable, matching the stars, which all start in the unselected colour.
  rate.OkBtn->usable = false;
}

// The feedback box with Send / Skip, for low ratings.
void BuildLowRatePanel(SceneObject& screen, RateScreen& rate) {
  SceneObject& panel = kit::Group(screen, "LowRateScreen");
  rate.LowRateScreen = panel;
  kit::AddBackdrop(panel, {720, 440}, kPanelColor);
  kit::AddLabel(panel, "header", {0, 160}, "What should we do better?", {680, 56}, 38);
  platform::InputField& field = kit::Group(panel, "inputField", {0, 30}).Add<platform::InputField>();
  field.size = {600, 90};
  field.placeholder = "Your feedback";
  rate.inputField = field;
  rate.SkipBtn = kit::AddButton(panel, "SkipBtn", {-150, -140}, "Skip", {260, 70});
  rate.SendBtn = kit::AddButton(panel, "SendBtn", {150, -140}, "Send", {260, 70});
  rate.SendBtn->usable = false;
  // Hidden separately from the screen, so showing the screen brings up the main panel alone.
  panel.SetShown(false);
}

}  // namespace

platform::Ref<SceneObject> BuildRateScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "rate");
  RateScreen& rate = screen.Add<RateScreen>();
  BuildMainPanel(screen, rate);
  BuildLowRatePanel(screen, rate);
  return screen;
}

}  // namespace content
