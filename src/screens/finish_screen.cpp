/*
 * Fills the labels from a RaceFinish and ties the two buttons to the main controller. The message,
 * lap report and medal come from the finish itself, but the flight model is read from the drone
 * when SetFinish runs, so SetFinish has to be called while the drone still has the model that flew
 * the race.
 */
#include "screens/finish_screen.h"

#include <fmt/format.h>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

platform::Color FinishScreen::MedalColour(Medal medal) {
  switch (medal) {
    case Medal::Gold: return {1.0f, 0.82f, 0.2f, 1};
    case Medal::Silver: return {0.8f, 0.84f, 0.9f, 1};
    case Medal::Bronze: return {0.85f, 0.55f, 0.3f, 1};
    case Medal::None: break;
  }
  // Medal::None leaves the switch and gets this plain grey.
  return {0.75f, 0.75f, 0.75f, 1};
}

void FinishScreen::SetFinish(const RaceFinish& finish) {
  finishInfo->text = finish.message;
  if (flightModel) {
    // Which model flew it: the times of the two are kept apart.
    const MainController* main = MainController::Instance();
    const Quadrocopter* drone = main ? main->GetQuadrocopter() : nullptr;
    // A missing controller, a missing drone and a drone without realistic flight all end as null
    // here, and so give the arcade line.
    const RealisticFlight* realistic = drone ? drone->Realistic() : nullptr;
    flightModel->text = realistic ? fmt::format("Flown in the realistic model ({})", realistic->Setup().airframe.name)
                                  : std::string("Flown in the arcade model");
  }
  lapTimes->text = finish.lapReport;
  medal_ = finish.medal;
  if (medalInfo) {
    medalInfo->text = finish.medalReport;
    medalInfo->color = MedalColour(finish.medal);
  }
}

const std::string& FinishScreen::Info() const { return finishInfo->text; }

void FinishScreen::OnStart() {
  GetScreenController()->SetClickSound({restartBtn.Get(), menuBtn.Get()});
  restartBtn->onClick.Join(this, [] {
    // The controller is looked up at the click, so the handler holds no pointer to it.
    if (MainController* main = MainController::Required("the game controller, for the finish screen")) main->StartNewGame();
  });
  menuBtn->onClick.Join(this, [] {
    if (MainController* main = MainController::Required("the game controller, for the finish screen")) main->OpenMainMenu();
  });
}
