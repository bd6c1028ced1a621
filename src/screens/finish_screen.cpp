#include "screens/finish_screen.h"

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

void FinishScreen::SetInfo(const std::string& info) { finishInfo->text = info; }

const std::string& FinishScreen::Info() const { return finishInfo->text; }

void FinishScreen::OnShow() {
  // The race has written its laps before it asked for this screen.
  const auto* race = dynamic_cast<const CircuitRace*>(MainController::Instance()->SelectedTrack.Get());
  lapTimes->text = race ? race->LapReport() : std::string();
}

void FinishScreen::OnStart() {
  GetScreenController()->SetClickSound({restartBtn.Get(), menuBtn.Get()});
  restartBtn->onClick.Join(this, [] { MainController::Instance()->StartNewGame(); });
  menuBtn->onClick.Join(this, [] { MainController::Instance()->OpenMainMenu(); });
}
