/*
 * Runs the screen for joining or hosting a room and for waiting in it. The buttons act on the
 * RoomSession found through the scene, and the text that Join or Host returns goes to the problem
 * line. Each frame asks the session whether it is in a room, shows the join or the room panel to
 * match and, in a room, rewrites the status, address, pilot table and ready caption.
 */
#include "screens/multiplayer_screen.h"

#include <sstream>

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "net/room/room_session.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"

RoomSession* MultiplayerScreen::Session() const { return RoomSession::Of(GetScene()); }

platform::Button* MultiplayerScreen::EscapeButton() const {
  const RoomSession* session = Session();
  // In a room this is the button that leaves it; otherwise, also without a session, the one that
  // goes to the main menu.
  return session && session->InRoom() ? leaveBtn.Get() : backBtn.Get();
}

void MultiplayerScreen::OnStart() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({joinBtn.Get(), hostBtn.Get(), backBtn.Get(), readyBtn.Get(), leaveBtn.Get()});
  joinBtn->onClick.Join(this, &MultiplayerScreen::JoinPressed);
  hostBtn->onClick.Join(this, &MultiplayerScreen::HostPressed);
  backBtn->onClick.Join(this, [this] { GetScreenController()->MainMenu(); });
  readyBtn->onClick.Join(this, [this] {
    if (RoomSession* session = Session()) {
      ready_ = !ready_;
      session->SetReady(ready_);
    }
  });
  leaveBtn->onClick.Join(this, [this] {
    if (RoomSession* session = Session()) session->Leave();
  });
  started_ = true;
  Fill();
}

void MultiplayerScreen::OnShow() {
  // Until OnStart has run, the filling is left to it; each later showing reloads the stored values
  // and clears the problem line.
  if (started_) Fill();
}

void MultiplayerScreen::Fill() {
  // The last name, address and port, as the pilot left them.
  platform::Preferences& prefs = platform::Preferences::Current();
  nameField->SetText(prefs.GetString(RoomSession::kPilotNameKey, "Pilot"));
  addressField->SetText(prefs.GetString(RoomSession::kAddressKey, "127.0.0.1"));
  portField->SetText(std::to_string(prefs.GetInt(RoomSession::kPortKey, RoomSession::kDefaultPort)));
  std::istringstream lines(prefs.GetString(RoomSession::kRecentKey, ""));
  std::string text = "Rooms joined lately:", line;
  bool any = false;
  while (std::getline(lines, line)) {
    std::string shown;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) shown += (shown.empty() ? "" : "   ") + field;
    text += "\n" + shown;
    any = true;
  }
  recentRooms->text = any ? text : "No rooms joined yet";
  problem->text.clear();
}

void MultiplayerScreen::JoinPressed() {
  RoomSession* session = Session();
  if (!session) return;
  ready_ = false;
  problem->text = session->Join(addressField->Text() + ":" + portField->Text(), nameField->Text());
}

void MultiplayerScreen::HostPressed() {
  RoomSession* session = Session();
  if (!session) return;
  ready_ = false;
  int port = 0;
  const std::string& text = portField->Text();
  // "7777" grows as 7, 77, 777, 7777. A character that is no digit gives 100000, above every valid
  // port, and the value never drops below that again, so "12a4" ends at 100000. The bound also
  // keeps a long row of digits from overflowing. An empty field is passed on as 0.
  for (const char c : text) port = (c >= '0' && c <= '9' && port < 100000) ? port * 10 + (c - '0') : 100000;
  problem->text = session->Host(addressField->Text(), text.empty() ? 0 : port, nameField->Text());
}

void MultiplayerScreen::OnFrame() {
  const RoomSession* session = Session();
  const bool inRoom = session && session->InRoom();
  if (joinPanel->ShownSelf() == inRoom) joinPanel->SetShown(!inRoom);
  if (roomPanel->ShownSelf() != inRoom) roomPanel->SetShown(inRoom);
  if (!inRoom) {
    // Cleared outside a room, so that readiness from one room is not carried into the next.
    ready_ = false;
    return;
  }
  roomStatus->text = session->StatusText();
  roomAddress->text = session->HostedAddress().empty() ? "Room " + session->Client()->Address()
                                                        : "Your room: friends join at " + session->HostedAddress();
  pilots->text = session->TableText(true);
  const room::PilotEntry* me = session->Client()->Me();
  // The pilot's own entry in the room overrides the flag the button flipped; without an entry the
  // flag stays as it was.
  if (me) ready_ = me->state == room::PilotState::Ready;
  if (readyBtn->Caption()) readyBtn->Caption()->text = ready_ ? "Not ready" : "Ready";
}
