#include "screens/main_menu_screen.h"

#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"

void MainMenuScreen::OnStart() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({SinglePlayerBtn.Get(), MultiplayerBtn.Get(), SettingsBtn.Get()});
  SinglePlayerBtn->onClick.Join(this, [this] { GetScreenController()->SelectLocation(); });
  // The multiplayer screen; the notice stays for when a room cannot be reached, and says why.
  MultiplayerBtn->onClick.Join(this, [this] { GetScreenController()->Multiplayer(); });
  SettingsBtn->onClick.Join(this, [this] { GetScreenController()->Options(); });
}

void MainMenuScreen::ShowMessage(const std::string& text) {
  // Showing the panel is enough: its MessageHiding component takes it away again.
  messageContainer->SetShown(true);
  message->text = text;
}
