#include "content/screens/screen_builders.h"
#include "content/screens/widget_factory.h"
#include "platform/input_field.h"
#include "screens/rate_screen.h"

using platform::SceneObject;

namespace content {

namespace {

// The stars, the heading and OK / Later on one panel.
void BuildMainPanel(SceneObject& screen, RateScreen& rate) {
  SceneObject& panel = screen.AddChild("MainScreen");
  rate.MainScreen = panel;
  AddImage(panel, "Panel", {0, 0}, {720, 440}, kPanelColor);
  AddLabel(panel, "header", {0, 160}, {680, 56}, "Do you enjoy flying?", 40);
  AddLabel(panel, "hint", {0, 108}, {680, 36}, "Rate the game", 26);
  platform::Ref<platform::Button>* stars[] = {&rate.starBtn1, &rate.starBtn2, &rate.starBtn3, &rate.starBtn4,
                                              &rate.starBtn5};
  const char* names[] = {"starBtn1", "starBtn2", "starBtn3", "starBtn4", "starBtn5"};
  for (int i = 0; i < 5; ++i) {
    platform::Button& star = AddWidget<platform::Button>(panel, names[i], {-240.0f + 120.0f * i, 10}, {96, 96});
    star.color = {0, 0, 0, 0};
    // The star's picture, on the button's own object; the screen colours it.
    platform::Image& image = star.Object().Add<platform::Image>(rate.unselectedColor);
    image.size = star.size;
    *stars[i] = star;
  }
  rate.LaterBtn = AddButton(panel, "LaterBtn", {-150, -140}, {260, 70}, "Later");
  rate.OkBtn = AddButton(panel, "OkBtn", {150, -140}, {260, 70}, "OK");
  rate.OkBtn->usable = false;
}

// The feedback box with Send / Skip, for low ratings.
void BuildLowRatePanel(SceneObject& screen, RateScreen& rate) {
  SceneObject& panel = screen.AddChild("LowRateScreen");
  rate.LowRateScreen = panel;
  AddImage(panel, "Panel", {0, 0}, {720, 440}, kPanelColor);
  AddLabel(panel, "header", {0, 160}, {680, 56}, "What should we do better?", 38);
  platform::InputField& field = AddWidget<platform::InputField>(panel, "inputField", {0, 30}, {600, 90});
  field.placeholder = "Your feedback";
  rate.inputField = field;
  rate.SkipBtn = AddButton(panel, "SkipBtn", {-150, -140}, {260, 70}, "Skip");
  rate.SendBtn = AddButton(panel, "SendBtn", {150, -140}, {260, 70}, "Send");
  rate.SendBtn->usable = false;
  panel.SetShown(false);
}

}  // namespace

platform::Ref<SceneObject> BuildRateScreen(SceneObject& canvas) {
  SceneObject& screen = canvas.AddChild("rate");
  screen.SetLocalPosition({640, 360, 0});
  RateScreen& rate = screen.Add<RateScreen>();
  BuildMainPanel(screen, rate);
  BuildLowRatePanel(screen, rate);
  screen.SetShown(false);
  return screen;
}

}  // namespace content
