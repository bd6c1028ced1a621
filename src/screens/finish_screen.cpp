#include "screens/finish_screen.h"

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

void FinishScreen::SetFinish(const RaceFinish& finish) {
  finishInfo->text = finish.message;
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
