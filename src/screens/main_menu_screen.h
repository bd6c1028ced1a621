#pragma once

#include <string>

#include "game/i_screen.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Label;
class SceneObject;
}  // namespace platform

/// The first screen: single player (the location selection), multiplayer (the multiplayer
/// screen) and the options. Its notice tells why a room could not be reached or was lost.
class MainMenuScreen : public BasicScreen {
 public:
  MainMenuScreen() : BasicScreen(1, false, true) {}

  /// The notice the multiplayer button showed before rooms could be joined; kept for a build
  /// with no network.
  static constexpr const char* kMultiplayerMessage =
      "Multiplayer is not working yet, but our team is working on it.\r\nWait for updates ;)";

  // Scene set-up.
  platform::Ref<platform::Button> SinglePlayerBtn;
  platform::Ref<platform::Button> MultiplayerBtn;
  platform::Ref<platform::Button> SettingsBtn;
  /// The panel holding the message; starts hidden and carries a MessageHiding.
  platform::Ref<platform::SceneObject> messageContainer;
  platform::Ref<platform::Label> message;

  /// Shows the message panel with this text.
  void ShowMessage(const std::string& text);

 protected:
  void OnStart() override;
};
