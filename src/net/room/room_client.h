#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/room/room_link.h"
#include "net/room/room_pose_timeline.h"
#include "net/room/room_protocol.h"

namespace room {

/// A game's side of a room: joins under a name, sends its drone and its race, and keeps what the
/// room says (the table, the phase) and the other drones' poses. Service never waits; it handles at
/// most kEventsPerService events a call.
class RoomClient {
 public:
  enum class Status { Connecting, Joined, Closed };

  /// Joins over `link`, which connects to the room as peer 1. `address` is for messages.
  RoomClient(std::unique_ptr<RoomLink> link, std::string name, std::string address);
  /// Connects over ENet; null with the reason when the address cannot be used.
  static std::unique_ptr<RoomClient> Join(const RoomAddress& address, const std::string& name, std::string& error);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  /// Handles what has arrived; `now` in seconds of a steady clock.
  void Service(double now);

  Status GetStatus() const { return status_; }
  /// Why the room is closed to this game ("update your game: ...", "the room at ... did not answer").
  const std::string& CloseReason() const { return closeReason_; }
  const std::string& Address() const { return address_; }
  const std::string& Name() const { return name_; }
  std::uint8_t PilotId() const { return pilotId_; }
  /// The room as it last said, once joined.
  const RoomState& Room() const { return room_; }
  bool HasRoom() const { return hasRoom_; }
  /// This pilot's line of the table, or null.
  const PilotEntry* Me() const;
  /// The other drones, by pilot number.
  std::map<std::uint8_t, PoseTimeline>& Remotes() { return remotes_; }

  void SendReady(bool ready);
  /// Unreliable: about 30 a second; the sequence is numbered here.
  void SendPose(Pose pose);
  void SendProgress(const Progress& progress);
  void SendFinish(const Finish& finish);
  /// Says goodbye; the room shows this pilot as left.
  void Leave();

  RoomLink& Link() { return *link_; }

  static constexpr std::size_t kEventsPerService = 256;
  /// The room must answer the hello within this long.
  static constexpr double kAnswerWaitSeconds = 5;
  static constexpr std::uint32_t kConnectTimeoutMs = 5000;

 private:
  void Close(const std::string& reason);
  void Send(const Message& message, bool reliable);

  std::unique_ptr<RoomLink> link_;
  std::string name_;
  std::string address_;
  Status status_ = Status::Connecting;
  std::string closeReason_;
  std::uint8_t pilotId_ = 0;
  RoomState room_;
  bool hasRoom_ = false;
  bool connected_ = false;
  double helloAt_ = -1;
  double firstService_ = -1;
  double lastNow_ = 0;
  std::uint32_t poseSequence_ = 0;
  std::map<std::uint8_t, PoseTimeline> remotes_;
  std::vector<LinkEvent> events_;
  bool loggedBad_ = false;
};

}  // namespace room
