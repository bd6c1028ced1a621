#include "screens/options_screen.h"

#include "game/main_controller.h"

float OptionsScreen::TimeScale() const {
  const MainController* main = MainController::Instance();
  return main && main->GameIsOn() ? 0.0f : 1.0f;
}
