#pragma once

#include "game/i_screen.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class InputField;
class Label;
class SceneObject;
}  // namespace platform
class RoomSession;

/// The multiplayer screen, opened by the main menu's multiplayer button. Outside a room: the
/// pilot's name, the address and port of a room (the last ones remembered), Join, Host (a room in
/// this game) and the rooms joined lately. In a room: what the room is doing (the countdown "3, 2,
/// 1" among it), its pilots with their state and ping, Ready and Leave. The room's race starts from
/// here for everyone at once.
class MultiplayerScreen : public BasicScreen {
 public:
  MultiplayerScreen() : BasicScreen(1, false, true) {}

  // Scene set-up: the panel outside a room.
  platform::Ref<platform::SceneObject> joinPanel;
  platform::Ref<platform::InputField> nameField;
  platform::Ref<platform::InputField> addressField;
  platform::Ref<platform::InputField> portField;
  platform::Ref<platform::Button> joinBtn;
  platform::Ref<platform::Button> hostBtn;
  platform::Ref<platform::Button> backBtn;
  platform::Ref<platform::Label> recentRooms;
  /// Why the last Join or Host did not start.
  platform::Ref<platform::Label> problem;
  // The panel in a room.
  platform::Ref<platform::SceneObject> roomPanel;
  platform::Ref<platform::Label> roomStatus;
  platform::Ref<platform::Label> roomAddress;
  platform::Ref<platform::Label> pilots;
  platform::Ref<platform::Button> readyBtn;
  platform::Ref<platform::Button> leaveBtn;

  platform::Button* EscapeButton() const override;

 protected:
  void OnStart() override;
  void OnShow() override;
  void OnFrame() override;

 private:
  RoomSession* Session() const;
  void Fill();
  void JoinPressed();
  void HostPressed();
  bool started_ = false;
  bool ready_ = false;
};
