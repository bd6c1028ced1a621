/*
 * Joins the finish screen's two buttons to the main controller, which starts a new game or opens
 * the main menu; the message is kept nowhere but in its label.
 */
#include "screens/finish_screen.h"

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/button.h"
#include "platform/label.h"

void FinishScreen::SetInfo(const std::string& info) { finishInfo->text = info; }

const std::string& FinishScreen::Info() const { return finishInfo->text; }

void FinishScreen::OnStart() {
  GetScreenController()->SetClickSound({restartBtn.Get(), menuBtn.Get()});
  restartBtn->onClick.Join(this, [] { MainController::Instance()->StartNewGame(); });
  menuBtn->onClick.Join(this, [] { MainController::Instance()->OpenMainMenu(); });
}
