#include "screens/finish_screen.h"

#include <fmt/format.h>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

void FinishScreen::SetFinish(const RaceFinish& finish) {
  finishInfo->text = finish.message;
  if (flightModel) {
    // Which model flew it: the times of the two are kept apart.
    const MainController* main = MainController::Instance();
    const Quadrocopter* drone = main ? main->GetQuadrocopter() : nullptr;
    const RealisticFlight* realistic = drone ? drone->Realistic() : nullptr;
    flightModel->text = realistic ? fmt::format("Flown in the realistic model ({})", realistic->Setup().airframe.name)
                                  : std::string("Flown in the arcade model");
  }
  lapTimes->text = finish.lapReport;
}

const std::string& FinishScreen::Info() const { return finishInfo->text; }

void FinishScreen::OnStart() {
  GetScreenController()->SetClickSound({restartBtn.Get(), menuBtn.Get()});
  restartBtn->onClick.Join(this, [] {
    if (MainController* main = MainController::Required("the game controller, for the finish screen")) main->StartNewGame();
  });
  menuBtn->onClick.Join(this, [] {
    if (MainController* main = MainController::Required("the game controller, for the finish screen")) main->OpenMainMenu();
  });
}
