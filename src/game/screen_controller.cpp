/*
 * Switches screens by hiding every listed one and showing the one asked for, whose IScreen
 * contract supplies the time scale and sound wishes. Screens that need data are shown first and
 * then handed it through a narrower interface.
 */
#include "game/screen_controller.h"

#include "audio/audio.h"
#include "game/i_screen.h"
#include "game/main_controller.h"
#include "platform/ui/button.h"
#include "platform/scene/time.h"

using platform::Ref;
using platform::SceneObject;

void ScreenController::OnCreate() {
// Each list line becomes its field's name, so the vector copies the fields as they are now: the
// scene set-up must have filled them before this runs.
#define DRONESIM_SCREEN_ENTRY(field, Name) field,
  allScreens = {DRONESIM_EVERY_SCREEN(DRONESIM_SCREEN_ENTRY)};
#undef DRONESIM_SCREEN_ENTRY
  for (const Ref<SceneObject>& screen : allScreens) {
    if (!screen) continue;
    if (IScreen* contract = screen->Get<IScreen>()) contract->SetScreenController(this);
  }
}

MainController* ScreenController::Main() const { return MainController::Instance(); }

void ScreenController::ShowScreen(const Ref<SceneObject>& screen) {
  // The current screen is hidden too, so showing it again hides and reshows it.
  for (const Ref<SceneObject>& s : allScreens) {
    if (s) s->SetShown(false);
  }
  if (!screen) {
    // A missing screen shows nothing and pauses the game.
    current_ = nullptr;
    platform::Time::SetScale(0);
    return;
  }
  IScreen* contract = screen->Get<IScreen>();
  // Read before the screen is shown, so the options screen sees the caller's game state.
  platform::Time::SetScale(contract->TimeScale());
  if (NeedPropSound.HasListeners()) NeedPropSound.Raise(contract->PropSoundActive());
  if (NeedBackGroundMusic.HasListeners()) NeedBackGroundMusic.Raise(contract->BackgroundMusicActive());
  current_ = screen;
  screen->SetShown(true);
}

void ScreenController::Finish(const RaceFinish& report) {
  ShowScreen(finish);
  // ShowScreen has already paused the game for a missing screen; only the report is left out.
  if (!finish) return;
  if (auto* screen = finish->Get<IFinishScreen>()) screen->SetFinish(report);
}

void ScreenController::SelectInputController() {
  ShowScreen(selectController);
  if (!selectController) return;
  if (auto* wizard = selectController->Get<IControllerSetupScreen>()) wizard->SelectInputController();
}

void ScreenController::AxesCalibration() {
  ShowScreen(selectController);
  if (!selectController) return;
  if (auto* wizard = selectController->Get<IControllerSetupScreen>()) wizard->StartAxesCalibration();
}

void ScreenController::SetClickSound(std::initializer_list<platform::Button*> buttons) {
  for (platform::Button* button : buttons) {
    button->onClick.Join(this, [this] {
      // The sound is looked up at each click, not when joining, so it may be set after the buttons
      // are joined.
      if (Audio* sound = Main()->sound.Get()) sound->Click();
    });
  }
}
