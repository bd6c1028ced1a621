// The room's checks at its door and on every message: versions, names, a full room, malformed
// messages and floods, over the real transport on the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/room/room_server.h"

namespace room {
namespace {

using Clock = std::chrono::steady_clock;

/// A connection to the room that sends whatever bytes a test gives it.
struct RawGame {
  std::unique_ptr<EnetLink> link;
  bool connected = false;
  bool closed = false;
  // In order of arrival, and only what Decode accepts: bytes it turns down leave no trace here.
  // Nothing is ever removed, so Refusal and Welcomed look through everything the game has received
  // since it connected.
  std::vector<Message> received;
};

// The room and its games share the test's one thread, and none of them is serviced outside Pump. A
// test therefore sends first, then pumps until the effect it waits for shows in the room's state,
// the log or a game's received messages.
class RoomServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, so a test does not collide with another program
    // that listens.
    std::unique_ptr<EnetLink> link = EnetLink::Listen({"127.0.0.1", 0}, 40, error);
    ASSERT_TRUE(link) << error;
    // Read before the link is moved into the server below; after that `link` is null.
    port_ = link->LocalPort();
    RoomSettings settings;
    settings.course = {"Test place", "Circuit race 1", 2, 3, 10, 20, 30};
    server_ = std::make_unique<RoomServer>(std::move(link), settings, [this](const std::string& l) { log_.push_back(l); });
  }

  // Returns after at most three seconds, connected or not: Pump's result is not checked here, so a
  // test that depends on the connection looks at `connected` itself.
  RawGame& Connect() {
    std::string error;
    // Each game is held by pointer, so the references handed out by Connect and Joined stay valid
    // when the vector grows with later connections.
    games_.push_back(std::make_unique<RawGame>());
    games_.back()->link = EnetLink::Connect({"127.0.0.1", port_}, 3000, error);
    EXPECT_TRUE(games_.back()->link) << error;
    RawGame& game = *games_.back();
    Pump([&] { return game.connected; });
    return game;
  }

  /// Services the room and every game until `done`, for at most 3 seconds.
  template <typename Done>
  bool Pump(Done done) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      // The room's time is the steady clock's own, not counted from the start of this call, so it
      // runs on evenly from one Pump to the next.
      server_->Service(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
      for (auto& g : games_) {
        std::vector<LinkEvent> events;
        g->link->Poll(events, 64);
        for (const LinkEvent& e : events) {
          if (e.kind == LinkEvent::Kind::Connected) g->connected = true;
          if (e.kind == LinkEvent::Kind::Disconnected) g->closed = true;
          if (e.kind == LinkEvent::Kind::Received) {
            if (std::optional<Message> m = Decode(e.bytes).message) g->received.push_back(*m);
          }
        }
      }
      // Asked after the room and every game have been serviced, so a condition that already holds
      // still gets one full round.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // For well-formed messages only; the tests of malformed ones hand their bytes to the link
  // directly.
  static void Send(RawGame& game, const Message& message) { game.link->Send(1, Encode(message), true); }

  static std::optional<std::string> Refusal(const RawGame& game) {
    for (const Message& m : game.received) {
      if (const auto* r = std::get_if<Refused>(&m)) return r->reason;
    }
    return std::nullopt;
  }
  static bool Welcomed(const RawGame& game) {
    for (const Message& m : game.received) {
      if (std::holds_alternative<Welcome>(m)) return true;
    }
    return false;
  }
  RawGame& Joined(const std::string& name) {
    RawGame& game = Connect();
    Send(game, Hello{name});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(Pump([&] { return Welcomed(game); })) << name;
    return game;
  }
  std::size_t LogLinesWith(const std::string& text) const {
    std::size_t n = 0;
    // The comparison adds 0 or 1, so a line counts once however often the text occurs in it.
    for (const std::string& l : log_) n += l.find(text) != std::string::npos;
    return n;
  }

  std::uint16_t port_ = 0;
  std::unique_ptr<RoomServer> server_;
  std::vector<std::unique_ptr<RawGame>> games_;
  std::vector<std::string> log_;
};

TEST_F(RoomServerTest, AGameOfAnotherVersionIsToldToUpdate) {
  RawGame& game = Connect();
  std::vector<std::uint8_t> hello = Encode(Hello{"Ann"});
  // The version follows the two opening bytes 'D' and 'R', so only it differs from a valid hello.
  hello[2] = kProtocolVersion + 1;
  game.link->Send(1, hello, true);
  ASSERT_TRUE(Pump([&] { return game.closed; }));
  ASSERT_TRUE(Refusal(game));
  EXPECT_EQ(Refusal(game)->rfind("update your game", 0), 0u) << *Refusal(game);
  EXPECT_EQ(server_->Connected(), 0u);
}

TEST_F(RoomServerTest, ANameInTheRoomIsRefusedAndAFullRoomTakesNoMore) {
  Joined("Ann");
  RawGame& twin = Connect();
  Send(twin, Hello{"Ann"});
  ASSERT_TRUE(Pump([&] { return Refusal(twin).has_value(); }));
  EXPECT_NE(Refusal(twin)->find("already in this room"), std::string::npos);
  // Starts at 1 because Ann already holds a place; the refused twin holds none. With 16 places
  // this adds Pilot 1 to Pilot 15.
  for (std::size_t i = 1; i < kMaxPilots; ++i) Joined("Pilot " + std::to_string(i));
  EXPECT_EQ(server_->Connected(), kMaxPilots);
  RawGame& one = Connect();
  Send(one, Hello{"One too many"});
  ASSERT_TRUE(Pump([&] { return Refusal(one).has_value(); }));
  EXPECT_EQ(*Refusal(one), "the room is full (16 pilots)");
  // Sixteen lines fit the room's table.
  ASSERT_TRUE(Pump([&] { return server_->State().pilots.size() == kMaxPilots; }));
}

TEST_F(RoomServerTest, BadMessagesAreDroppedWithOneLogLinePerPilotAndTheRoomGoesOn) {
  RawGame& ann = Joined("Ann");
  RawGame& bo = Joined("Bo");
  // The first four are broken as bytes, while the last two are well-formed and wrong only for the
  // moment at which they come.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {'D', 'R'},                                     // too short
      {'X', 'Y', kProtocolVersion, 5, 1, 2, 3, 4},    // not a room message
      {'D', 'R', kProtocolVersion, 77},               // unknown type
      {'D', 'R', kProtocolVersion, 5, 1},             // a pose cut short
      Encode(Hello{"Ann again"}),                     // a second hello
      Encode(Finish{1, 40, {13, 13, 14}}),            // a finish with no race
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& bytes : bad) ann.link->Send(1, bytes, true);
  }
  // Three rounds of six messages make 18, and every one of them has to be counted as dropped.
  ASSERT_TRUE(Pump([&] { return server_->Dropped() >= 3 * bad.size(); }));
  EXPECT_EQ(LogLinesWith("Ann (127.0.0.1"), 1u) << "one line for Ann, however many she sends";
  // The room still serves both.
  Send(bo, Ready{true});
  ASSERT_TRUE(Pump([&] {
    for (const PilotEntry& p : server_->State().pilots) {
      if (p.name == "Bo" && p.state == PilotState::Ready) return true;
    }
    return false;
  }));
  // Ann is still connected: bad messages cost her the messages, not her place.
  EXPECT_EQ(server_->Connected(), 2u);
}

TEST_F(RoomServerTest, AFloodIsCutToTheAllowedRate) {
  RawGame& ann = Joined("Ann");
  // Dropped is a running total, so the flood is measured from here.
  const std::uint64_t before = server_->Dropped();
  for (int i = 0; i < 600; ++i) Send(ann, Ready{i % 2 == 0});
  // Of the 600 sent, at most 200 may get through.
  ASSERT_TRUE(Pump([&] { return server_->Dropped() - before >= 400; }));
  EXPECT_EQ(LogLinesWith("sends more than"), 1u);
  EXPECT_EQ(server_->Connected(), 1u);
}

TEST_F(RoomServerTest, APilotWhoLeftJoinsAgainUnderTheSameName) {
  RawGame& first = Joined("Ann");
  Joined("Bo");
  Send(first, Leave{});
  // Gives an empty optional for a name not in the table. That compares unequal to any state, so
  // the waits below simply go on until the pilot appears.
  auto stateOf = [&](const std::string& name) {
    for (const PilotEntry& p : server_->State().pilots) {
      if (p.name == name) return std::optional<PilotState>(p.state);
    }
    return std::optional<PilotState>();
  };
  ASSERT_TRUE(Pump([&] { return stateOf("Ann") == PilotState::Left; }));
  EXPECT_EQ(LogLinesWith("Ann left"), 1u);
  Joined("Ann");
  ASSERT_TRUE(Pump([&] { return stateOf("Ann") == PilotState::Lobby; }));
  EXPECT_EQ(LogLinesWith("Ann joined again"), 1u);
  EXPECT_EQ(server_->State().pilots.size(), 2u) << "the same line of the table";
}

TEST_F(RoomServerTest, AnAddressOpeningManyConnectionsAtOnceHasTheExcessClosed) {
  std::vector<RawGame*> crowd;
  // With the limit of 8 named in the log line, this opens 11 connections, none of which says
  // hello.
  for (std::size_t i = 0; i < RoomServer::kGuestsPerAddress + 3; ++i) crowd.push_back(&Connect());
  ASSERT_TRUE(Pump([&] {
    return std::count_if(crowd.begin(), crowd.end(), [](const RawGame* g) { return g->closed; }) == 3;
  }));
  EXPECT_EQ(LogLinesWith("opens more than 8 connections"), 1u);
  // The ones let in may still join.
  RawGame& kept = **std::find_if(crowd.begin(), crowd.end(), [](const RawGame* g) { return !g->closed; });
  // The hello has to come before the room's wait for silent connections runs out.
  Send(kept, Hello{"Ann"});
  EXPECT_TRUE(Pump([&] { return Welcomed(kept); }));
}

TEST_F(RoomServerTest, ASilentConnectionIsClosed) {
  // One Pump gives up after three seconds, as long as the room itself waits, so the loop below
  // pumps again if the first round ends too early.
  RawGame& silent = Connect();
  ASSERT_TRUE(silent.connected);
  // The room waits three seconds for a hello.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
  while (!silent.closed && Clock::now() < end) Pump([&] { return silent.closed; });
  EXPECT_TRUE(silent.closed);
  EXPECT_EQ(LogLinesWith("said nothing"), 1u);
}

}  // namespace
}  // namespace room
