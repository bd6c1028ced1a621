/*
 * Runs the game's end of a room as a state machine stepped by Service: Connecting until a Welcome
 * arrives, then Joined, and Closed for good. Service polls the link, answers Connected with a
 * Hello, and turns decoded messages into the table and the other drones' timelines. The public
 * sends all pass through Send, which drops them unless the status is Joined. Every ending goes
 * through Close, which records the reason.
 */
#include "net/room/room_client.h"

#include "platform/core/log.h"

namespace room {

constexpr PeerId kRoomPeer = 1;

RoomClient::RoomClient(std::unique_ptr<RoomLink> link, std::string name, std::string address)
    : link_(std::move(link)), name_(std::move(name)), address_(std::move(address)) {
  events_.reserve(kEventsPerService);
}

RoomClient::~RoomClient() = default;

std::unique_ptr<RoomClient> RoomClient::Join(const RoomAddress& address, const std::string& name, std::string& error) {
  if (!ValidName(name)) {
    error = "a pilot's name is 1 to " + std::to_string(kMaxNameBytes) + " letters, not only blanks";
    return nullptr;
  }
  std::unique_ptr<EnetLink> link = EnetLink::Connect(address, kConnectTimeoutMs, error);
  if (!link) return nullptr;
  return std::make_unique<RoomClient>(std::move(link), name, address.Text());
}

// The status check matters because pilotId_ is 0 until a Welcome sets it. The pointer leads into
// room_, so it must not be kept across a Service call, which may replace the table.
const PilotEntry* RoomClient::Me() const {
  for (const PilotEntry& p : room_.pilots) {
    if (p.id == pilotId_ && status_ == Status::Joined) return &p;
  }
  return nullptr;
}

void RoomClient::Close(const std::string& reason) {
  // The first reason wins: a later loss of the connection or a Leave does not overwrite it.
  if (status_ == Status::Closed) return;
  status_ = Status::Closed;
  closeReason_ = reason;
  remotes_.clear();
}

void RoomClient::Send(const Message& message, bool reliable) {
  if (status_ != Status::Joined) return;
  const std::vector<std::uint8_t> bytes = Encode(message);
  link_->Send(kRoomPeer, bytes, reliable);
}

void RoomClient::Service(double now) {
  lastNow_ = now;
  if (firstService_ < 0) firstService_ = now;
  // Counted from the first Service call, not from Join: first called at 12.0, it gives up on a
  // call after 17.0.
  if (!connected_ && now - firstService_ > kConnectTimeoutMs / 1000.0) {
    Close("cannot reach the room at " + address_ + ": no answer within 5 seconds");
    return;
  }
  events_.clear();
  link_->Poll(events_, kEventsPerService);
  for (const LinkEvent& event : events_) {
    if (status_ == Status::Closed) break;
    if (event.kind == LinkEvent::Kind::Connected) {
      connected_ = true;
      helloAt_ = now;
      // Goes straight to the link, since Send would drop it while the status is still Connecting.
      link_->Send(kRoomPeer, Encode(Hello{name_}), true);
      continue;
    }
    if (event.kind == LinkEvent::Kind::Disconnected) {
      Close(connected_ ? (status_ == Status::Joined ? "the connection to the room at " + address_ + " was lost"
                                                    : "the room at " + address_ + " closed the connection")
                       : "cannot reach the room at " + address_ + ": no answer within 5 seconds");
      continue;
    }
    const Decoded decoded = Decode(event.bytes);
    if (!decoded.message) {
      if (decoded.error == DecodeError::OtherVersion) {
        Close("update your game: the room at " + address_ + " speaks another version of the room protocol");
        link_->Disconnect(kRoomPeer);
        continue;
      }
      if (!loggedBad_) {
        platform::Log::Warning("room {}: dropped a message that is {}", address_, DecodeErrorText(decoded.error));
        loggedBad_ = true;
      }
      continue;
    }
    const Message& message = *decoded.message;
    if (const auto* refused = std::get_if<Refused>(&message)) {
      Close("the room at " + address_ + " refused: " + refused->reason);
      link_->Disconnect(kRoomPeer);
    } else if (const auto* welcome = std::get_if<Welcome>(&message)) {
      pilotId_ = welcome->pilotId;
      status_ = Status::Joined;
    } else if (const auto* state = std::get_if<RoomState>(&message)) {
      room_ = *state;
      hasRoom_ = true;
      // Drones of pilots no longer in the room are dropped.
      std::erase_if(remotes_, [&](const auto& entry) {
        // A listed pilot who is neither flying nor crashed loses the timeline too.
        for (const PilotEntry& p : room_.pilots) {
          if (p.id == entry.first && (p.state == PilotState::Flying || p.state == PilotState::Crashed)) return false;
        }
        return true;
      });
    } else if (const auto* poses = std::get_if<Poses>(&message)) {
      // Poses travel unreliably and may come late; outside a race they would bring back timelines
      // just dropped, because remotes_[id] creates a missing one.
      if (room_.phase != Phase::Racing) continue;
      for (const Poses::Entry& e : poses->entries) {
        if (e.id != pilotId_) remotes_[e.id].Add(e.pose, now);
      }
    }
  }
  // helloAt_ stays at -1 until the link connects, so this wait starts with the hello.
  if (status_ == Status::Connecting && helloAt_ >= 0 && now - helloAt_ > kAnswerWaitSeconds) {
    Close("the room at " + address_ + " did not answer");
    link_->Disconnect(kRoomPeer);
  }
}

void RoomClient::SendReady(bool ready) { Send(Ready{ready}, true); }

void RoomClient::SendPose(Pose pose) {
  // The first pose is number 1, and the count advances even when Send drops the pose.
  pose.sequence = ++poseSequence_;
  Send(pose, false);
}

void RoomClient::SendProgress(const Progress& progress) { Send(progress, true); }
void RoomClient::SendFinish(const Finish& finish) { Send(finish, true); }

void RoomClient::Leave() {
  if (status_ == Status::Joined) {
    // Must come before Close, after which Send drops everything. The room:: is needed because this
    // method hides the message type's name.
    Send(room::Leave{}, true);
    link_->Disconnect(kRoomPeer);
    // What is queued goes out now, not at the next frame (there may be none).
    std::vector<LinkEvent> ignored;
    link_->Poll(ignored, 16);
  }
  Close("left the room");
}

}  // namespace room
