#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/image_pulse.h"
#include "screens/select_controller_screen.h"

using platform::SceneObject;

namespace content {

namespace {

/// A panel of the calibration: what to do, and a pulsing mark that shows the wizard is waiting
/// (it pulses in real time, so it moves while the flight is frozen).
SceneObject& DetectionStep(SceneObject& screen, const char* name, const char* instruction) {
  SceneObject& step = kit::Group(screen, name);
  kit::AddLabel(step, "instruction", {0, 60}, instruction, {900, 40}, 28);
  kit::AddImage(step, "waiting", {0, -40}, {40, 40}, {1, 1, 1, 1}).Object().Add<ImagePulse>();
  step.SetShown(false);
  return step;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectControllerScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "selectController");
  kit::AddBackdrop(screen, {1280, 720}, {0.05f, 0.07f, 0.1f, 0.9f});
  SelectControllerScreen& wizard = screen.Add<SelectControllerScreen>();

  wizard.header = kit::AddLabel(screen, "header", {0, 270}, "", {900, 60}, 40);

  SceneObject& step0 = kit::Group(screen, "step_0");
  wizard.selectDisplay = kit::AddButton(step0, "selectDisplay", {-180, 0}, "Touch sticks");
  wizard.selectRadio = kit::AddButton(step0, "selectRadio", {180, 0}, "Radio transmitter");
  step0.SetShown(false);
  wizard.step_0 = step0;

  SceneObject& step1 = kit::Group(screen, "step_1");
  kit::AddLabel(step1, "instruction", {0, 60}, "Centre all sticks, throttle too, then press Start", {900, 40}, 28);
  wizard.startCalibration = kit::AddButton(step1, "startCalibration", {0, -40}, "Start");
  step1.SetShown(false);
  wizard.step_1 = step1;

  wizard.step_2 = DetectionStep(screen, "step_2", "Push the throttle stick all the way up");
  wizard.step_3 = DetectionStep(screen, "step_3", "Push the yaw stick all the way right");
  wizard.step_4 = DetectionStep(screen, "step_4", "Push the pitch stick all the way up");
  wizard.step_5 = DetectionStep(screen, "step_5", "Push the roll stick all the way right");

  SceneObject& tryAgain = kit::Group(screen, "tryAgain", {0, -160});
  kit::AddLabel(tryAgain, "notice", {0, 0}, "No controller found: connect the transmitter and press Start again",
                {1000, 40}, 24)
      .color = {1, 0.6f, 0.2f, 1};
  tryAgain.SetShown(false);
  wizard.tryAgain = tryAgain;

  wizard.cancelBtn = kit::AddButton(screen, "cancelBtn", {0, -280}, "Cancel");
  return screen;
}

}  // namespace content
