/*
 * Exercises the multiplayer screen from the remembered entries through refused input to a hosted
 * room. The tests fill the screen's fields, tap its buttons and compare the texts it shows with
 * the state of the scene's RoomSession and with the stored preferences. Hosting runs over a real
 * local network link, so results arrive some frames later and are awaited with FramesUntil instead
 * of being checked at once.
 */
#include "screens/multiplayer_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "game/screen_controller.h"
#include "net/room/room_session.h"
#include "platform/io/preferences.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "support/game_fixture.h"

namespace {

class Multiplayer : public testsupport::GameFixture {
 protected:
  // A room flies a circuit race: the shipped places have them.
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }
  MultiplayerScreen& Screen() const { return Find<MultiplayerScreen>("multiplayer"); }
  void Open() {
    Screens().MainMenu();
    Frames(1);
    Tap(Find<platform::Button>("MultiplayerBtn"));
    Frames(1);
  }
  /// Frames with real time between them (the room is on the real network), for at most 3 s.
  bool FramesUntil(const std::function<bool()>& done) {
    // The deadline uses the steady clock, which does not jump when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      // The frame runs before the condition is asked, so the condition sees what that frame
      // brought in.
      Frames(1);
      if (done()) return true;
      // Simulated frames take almost no real time, so the pause gives the network a chance to
      // deliver between them.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(Multiplayer, ShowsTheRememberedNameAddressPortAndRooms) {
  // The preferences must be filled before Open, since the screen's fields are expected to show
  // them as soon as it appears.
  platform::Preferences& prefs = platform::Preferences::Current();
  prefs.SetString(RoomSession::kPilotNameKey, "Ann");
  prefs.SetString(RoomSession::kAddressKey, "192.168.1.20");
  prefs.SetInt(RoomSession::kPortKey, 7800);
  // Tabs separate the address, the race and the date of an entry; the screen shows each tab as
  // three blanks.
  prefs.SetString(RoomSession::kRecentKey, "192.168.1.20:7800\tCircuit race 1 at Meadow\t01/02/27");
  Open();
  ASSERT_EQ(Current(), &Screen().Object());
  EXPECT_EQ(Screen().nameField->Text(), "Ann");
  EXPECT_EQ(Screen().addressField->Text(), "192.168.1.20");
  EXPECT_EQ(Screen().portField->Text(), "7800");
  EXPECT_EQ(Screen().recentRooms->text, "Rooms joined lately:\n192.168.1.20:7800   Circuit race 1 at Meadow   01/02/27");
  Tap(*Screen().backBtn);
  EXPECT_EQ(Current()->Name(), "mainMenu");
}

TEST_F(Multiplayer, AnAddressOrNameThatCannotBeUsedIsToldAndNothingIsJoined) {
  Open();
  struct Case {
    const char* name;
    const char* address;
    const char* port;
    const char* why;
  };
  // Each case has one unusable field and two good ones, so the message expected can come from that
  // field alone.
  const Case cases[] = {
      {"Ann", "example.org", "7777", "the address must be four numbers such as 192.168.1.20 (or localhost)"},
      {"Ann", "127.0.0.1", "99999", "the port must be a number from 1 to 65535"},
      {"   ", "127.0.0.1", "7777", "a pilot's name is 1 to 24 letters, not only blanks"},
  };
  for (const Case& c : cases) {
    Screen().nameField->SetText(c.name);
    Screen().addressField->SetText(c.address);
    Screen().portField->SetText(c.port);
    Tap(*Screen().joinBtn);
    EXPECT_EQ(Screen().problem->text, c.why) << c.address << ":" << c.port;
    EXPECT_FALSE(RoomSession::Of(GetScene())->InRoom());
  }
}

TEST_F(Multiplayer, HostingOpensARoomInTheGameThatThePilotIsIn) {
  Open();
  // A port the system gives the room: asked for, then given back.
  std::string error;
  // Port 0 lets the system pick a free port, which avoids a clash with whatever else runs on the
  // machine.
  std::unique_ptr<room::EnetLink> probe = room::EnetLink::Listen({"127.0.0.1", 0}, 1, error);
  ASSERT_TRUE(probe) << error;
  const std::string port = std::to_string(probe->LocalPort());
  // The probe holds the port, so it has to be released before the game can listen there; its
  // number was read beforehand.
  probe.reset();
  Screen().nameField->SetText("Ann");
  Screen().addressField->SetText("127.0.0.1");
  Screen().portField->SetText(port);
  Tap(*Screen().hostBtn);
  ASSERT_EQ(Screen().problem->text, "");
  RoomSession& session = *RoomSession::Of(GetScene());
  EXPECT_EQ(session.HostedAddress(), "127.0.0.1:" + port);
  // The pilot's own entry in the list comes by way of the room, so it takes some frames to appear.
  ASSERT_TRUE(FramesUntil([&] { return Screen().pilots->text.find("Ann") != std::string::npos; }));
  EXPECT_FALSE(Screen().joinPanel->ShownSelf());
  EXPECT_EQ(Screen().roomAddress->text, "Your room: friends join at 127.0.0.1:" + port);
  EXPECT_NE(Screen().pilots->text.find("Ann  lobby"), std::string::npos) << Screen().pilots->text;

  Tap(*Screen().readyBtn);
  // Alone and ready: the countdown starts, then the race.
  ASSERT_TRUE(FramesUntil([&] { return Screen().roomStatus->text.find("\n3") != std::string::npos; }))
      << Screen().roomStatus->text;
  // Leaves during the countdown, before the race starts, so the join panel of this same screen has
  // to come back.
  Tap(*Screen().leaveBtn);
  Frames(1);
  EXPECT_FALSE(session.InRoom());
  EXPECT_TRUE(Screen().joinPanel->ShownSelf());
  // The name typed into the field was stored along the way and will be there for the next visit.
  EXPECT_EQ(platform::Preferences::Current().GetString(RoomSession::kPilotNameKey), "Ann");
}

}  // namespace
