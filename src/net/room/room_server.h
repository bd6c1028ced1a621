#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/room/room_course.h"
#include "net/room/room_link.h"
#include "net/room/room_protocol.h"

namespace room {

/// How a room runs its races; the defaults are the game's.
struct RoomSettings {
  RoomCourse course;
  double countdownSeconds = 3;
  /// How long the results stay before the room goes back to its lobby.
  double resultsSeconds = 8;
  /// Once more than half the pilots are ready, the others get this long before the countdown.
  double lobbyWaitSeconds = 15;
  /// After the first finish the others get this long to finish too.
  double finishWaitSeconds = 60;
  /// A connection that has not said who it is by then is closed.
  double helloWaitSeconds = 3;
  double posesPerSecond = 30;
  /// Messages a pilot may send a second, and at once; more are dropped (a pilot sends about 32).
  double messagesPerSecond = 100;
  double messageBurst = 60;
};

/// One room: pilots join over a link, get ready, race together and get the results, over and
/// over. Every call returns at once: Service polls the link with no wait and handles a bounded
/// number of events, so a game's frame can host a room. Each message is checked: a game of
/// another version is refused with "update your game"; a malformed, oversized or out-of-order
/// message is dropped with one log line per pilot; a pilot who sends too much has the excess
/// dropped; a finish time its own laps cannot add up to, or faster than the course allows, is not
/// accepted. The log gets the joins, the leaves and the results of every race.
class RoomServer {
 public:
  using LogSink = std::function<void(const std::string&)>;

  RoomServer(std::unique_ptr<RoomLink> link, RoomSettings settings, LogSink log);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  /// Handles what has arrived and moves the room on; `now` in seconds of a steady clock.
  void Service(double now);

  /// The room as the games see it.
  const RoomState& State() const { return state_; }
  const RoomSettings& Settings() const { return settings_; }
  RoomLink& Link() { return *link_; }
  /// Pilots connected now.
  std::size_t Connected() const;
  /// Messages dropped so far (malformed, oversized, out of order, or over the limit).
  std::uint64_t Dropped() const { return dropped_; }

  /// Events handled per Service call at most; the rest wait.
  static constexpr std::size_t kEventsPerService = 512;
  /// Connections one address may have open before they say hello.
  static constexpr std::size_t kGuestsPerAddress = 8;

 private:
  struct Pilot;
  struct Guest;

  void OnConnected(PeerId peer, double now);
  void OnDisconnected(PeerId peer, bool orderly);
  void OnReceived(PeerId peer, const std::vector<std::uint8_t>& bytes, double now);
  void OnHello(PeerId peer, const Hello& hello, double now);
  void Handle(Pilot& pilot, const Message& message, double now);
  void OnProgress(Pilot& pilot, const Progress& progress);
  void OnFinish(Pilot& pilot, const Finish& finish, double now);
  /// Drops a message with one log line per pilot (later ones only counted).
  void Drop(Pilot* pilot, PeerId peer, const std::string& why);
  void Refuse(PeerId peer, const std::string& reason);

  void Advance(double now);
  void StartCountdown(double now);
  void StartRace(double now);
  void EndRace(double now);
  void BackToLobby(double now);
  void Rank();
  void SendState(double now);
  void SendPoses(double now);
  void Broadcast(const Message& message, bool reliable);

  Pilot* PilotOn(PeerId peer);
  Pilot* PilotNamed(const std::string& name);
  bool InRace(const Pilot& pilot) const;
  void Log(const std::string& line) const;

  std::unique_ptr<RoomLink> link_;
  RoomSettings settings_;
  LogSink log_;
  std::vector<std::unique_ptr<Pilot>> pilots_;
  std::vector<Guest> guests_;  // connected, not yet said who they are
  std::set<std::string> floodedHosts_;  // told once in the log
  std::vector<LinkEvent> events_;
  RoomState state_;
  double phaseStart_ = 0;
  double mostReadySince_ = -1;
  double firstFinish_ = -1;
  double lastState_ = -1e9;
  double nextPoses_ = 0;
  bool dirty_ = true;
  std::uint8_t nextId_ = 1;
  std::uint64_t dropped_ = 0;
  double lastNow_ = 0;
};

}  // namespace room
