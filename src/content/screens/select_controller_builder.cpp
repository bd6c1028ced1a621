/*
 * Builds the controller set-up wizard: a full-screen backdrop, a shared header and nine step
 * panels, step_0 to step_8, stacked around the same centre. Each panel is hidden as it is built
 * and stored in the wizard's field of the same name, so the screen opens with no step showing
 * until one is chosen. The live axis view, the "try again" notice and Cancel hang from the screen
 * rather than from a step, which lets them be shown or stay up independently of the current panel.
 */
#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "input/stick_mapping.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/image_pulse.h"
#include "platform/ui/slider.h"
#include "screens/select_controller_screen.h"

using platform::SceneObject;

namespace content {

namespace {

/// A panel of the calibration: what to do, and a pulsing mark that shows the wizard is waiting
/// (it pulses in real time, so it moves while the flight is frozen).
SceneObject& DetectionStep(SceneObject& screen, const char* name, const char* instruction) {
  SceneObject& step = kit::Group(screen, name);
  kit::AddLabel(step, "instruction", {0, 60}, instruction, {900, 40}, 28);
  // AddImage returns the image, so Object() is needed to put the pulse on the same object as the
  // mark it animates.
  kit::AddImage(step, "waiting", {0, -40}, {40, 40}, {1, 1, 1, 1}).Object().Add<ImagePulse>();
  step.SetShown(false);
  return step;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectControllerScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "selectController");
  kit::AddBackdrop(screen, {1280, 720}, {0.05f, 0.07f, 0.1f, 0.9f});
  SelectControllerScreen& wizard = screen.Add<SelectControllerScreen>();

  // Created without text because one header serves every step.
  wizard.header = kit::AddLabel(screen, "header", {0, 270}, "", {900, 60}, 40);

  SceneObject& step0 = kit::Group(screen, "step_0");
  wizard.selectDisplay = kit::AddButton(step0, "selectDisplay", {-180, 0}, "Touch sticks");
  wizard.selectRadio = kit::AddButton(step0, "selectRadio", {180, 0}, "Radio transmitter");
  // For transmitters and game controllers: how far round the centre of roll, pitch and yaw reads
  // as no stick.
  kit::AddLabel(step0, "deadbandCaption", {-260, -110}, "Stick deadband", {220, 40}).alignment =
      platform::Label::Alignment::Right;
  // The upper end comes from StickMapping, so the slider follows that limit if it changes.
  // Caption, slider and value share one row with 20 pixel gaps: the caption ends at -150, the
  // slider spans -130 to 170 and the value starts at 190.
  wizard.deadbandSlider = kit::AddSlider(step0, "deadbandSlider", {20, -110}, 0, StickMapping::kMaxDeadband, {300, 40});
  wizard.deadbandValue = kit::AddLabel(step0, "deadbandValue", {240, -110}, "", {100, 40});
  step0.SetShown(false);
  wizard.step_0 = step0;

  SceneObject& step1 = kit::Group(screen, "step_1");
  kit::AddLabel(step1, "instruction", {0, 60}, "Centre all sticks, throttle too, then press Start", {900, 40}, 28);
  wizard.startCalibration = kit::AddButton(step1, "startCalibration", {0, -40}, "Start");
  step1.SetShown(false);
  wizard.step_1 = step1;

  // These four steps carry no button, unlike the steps before and after them, so the only button
  // in reach during them is the screen's Cancel.
  wizard.step_2 = DetectionStep(screen, "step_2", "Push the throttle stick all the way up");
  wizard.step_3 = DetectionStep(screen, "step_3", "Push the yaw stick all the way right");
  wizard.step_4 = DetectionStep(screen, "step_4", "Push the pitch stick all the way up");
  wizard.step_5 = DetectionStep(screen, "step_5", "Push the roll stick all the way right");

  SceneObject& step6 = kit::Group(screen, "step_6");
  kit::AddLabel(step6, "instruction", {0, 60}, "Move both sticks around their full range, then centre them and press OK",
                {1000, 40}, 28);
  // At 56 high and centred on -10 the button ends at -38, which keeps it above the live rows,
  // whose top edge is at -65.
  wizard.rangesOk = kit::AddButton(step6, "rangesOk", {0, -10}, "OK", {200, 56});
  platform::Label& rangeNotice = kit::AddLabel(step6, "rangeNotice", {0, 120}, "", {1100, 36}, 22);
  rangeNotice.color = {1, 0.6f, 0.2f, 1};
  // The notice has its own hidden state inside the panel, so showing step 6 does not bring the
  // warning up with it.
  rangeNotice.Object().SetShown(false);
  wizard.rangeNotice = rangeNotice;
  step6.SetShown(false);
  wizard.step_6 = step6;

  SceneObject& step7 = kit::Group(screen, "step_7");
  kit::AddLabel(step7, "instruction", {0, 60}, "Flip the switch you want for restart, or press Skip", {1000, 40}, 28);
  wizard.skipRestart = kit::AddButton(step7, "skipRestart", {0, -10}, "Skip", {200, 56});
  step7.SetShown(false);
  wizard.step_7 = step7;

  SceneObject& step8 = kit::Group(screen, "step_8");
  kit::AddLabel(step8, "instruction", {0, 60}, "Flip the switch you want for flight mode, or press Skip", {1000, 40}, 28);
  wizard.skipFlyMode = kit::AddButton(step8, "skipFlyMode", {0, -10}, "Skip", {200, 56});
  step8.SetShown(false);
  wizard.step_8 = step8;

  // Two columns of eight axes under the panels: the line names the axis, its value and what it
  // carries; the bar grows from the middle of its track.
  SceneObject& live = kit::Group(screen, "liveView");
  for (int i = 0; i < 16; ++i) {
    // Axes 0 to 7 go left and 8 to 15 right, and i % 8 restarts the rows: i = 7 sits at y = -222,
    // then i = 8 is back at -75 in the right column.
    const float x = i < 8 ? -320.0f : 320.0f;
    const float y = -75.0f - 21.0f * static_cast<float>(i % 8);
    const std::string row = "axis" + std::to_string(i + 1);
    platform::Label& line = kit::AddLabel(live, (row + "Line").c_str(), {x - 105, y}, "", {330, 20}, 16);
    line.alignment = platform::Label::Alignment::Left;
    platform::Image& track = kit::AddImage(live, (row + "Track").c_str(), {x + 165, y}, {180, 12}, {1, 1, 1, 0.15f});
    // The bar is a child of its track, so x = 0 is the track's middle; it starts one pixel wide,
    // as for an axis at rest.
    platform::Image& bar = kit::AddImage(track.Object(), "bar", {0, 0}, {1, 12}, {0.4f, 0.8f, 1, 1});
    // Labels and bars are appended together, so index i means the same axis in both lists; the
    // object names count from 1, so index 0 is "axis1Line".
    wizard.liveLabels.push_back(line);
    wizard.liveBars.push_back(bar);
  }
  live.SetShown(false);
  wizard.liveView = live;

  // Kept outside step_1, although its text refers to Start, so its visibility does not depend on
  // that panel's.
  SceneObject& tryAgain = kit::Group(screen, "tryAgain", {0, -160});
  kit::AddLabel(tryAgain, "notice", {0, 0}, "No controller found: connect the transmitter and press Start again",
                {1000, 40}, 24)
      .color = {1, 0.6f, 0.2f, 1};
  tryAgain.SetShown(false);
  wizard.tryAgain = tryAgain;

  // A direct child of the screen, so switching steps leaves it in place. Its top edge at -250
  // clears the last live row, which ends at -232.
  wizard.cancelBtn = kit::AddButton(screen, "cancelBtn", {0, -280}, "Cancel");
  return screen;
}

}  // namespace content
