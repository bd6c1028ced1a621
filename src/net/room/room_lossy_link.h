#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <unordered_map>

#include "net/room/room_link.h"

namespace room {

/// A link wrapped around a real one that makes a bad network on this machine, for tests and
/// benchmarks: every message and connection event is held `delay` in each direction, and each
/// unreliable message is lost with probability `loss`. A reliable message the dice "lose" arrives
/// late instead, as the transport's resend would make it (two more delays), and never overtakes
/// one sent before it.
class LossyLink : public RoomLink {
 public:
  struct Settings {
    double loss = 0.1;
    std::chrono::milliseconds delay{150};
    std::uint32_t seed = 1;
  };

  LossyLink(std::unique_ptr<RoomLink> inner, Settings settings);

  void Send(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable) override;
  void Poll(std::vector<LinkEvent>& events, std::size_t max) override;
  void Disconnect(PeerId peer) override;
  std::uint32_t RoundTripMs(PeerId peer) const override;
  std::string Describe(PeerId peer) const override { return inner_->Describe(peer); }

  RoomLink& Inner() { return *inner_; }
  /// Messages the dice lost so far, both ways.
  std::uint64_t Lost() const { return lost_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    Clock::time_point due;
    LinkEvent event;
    bool reliable = false;
    bool disconnect = false;  // an outgoing disconnect, kept in order with the messages
  };

  /// When a message handed over now comes out: later when lost and resent, never before an
  /// earlier reliable one of the same direction and peer.
  Clock::time_point Due(PeerId peer, bool reliable, bool& drop, std::unordered_map<PeerId, Clock::time_point>& last);

  std::unique_ptr<RoomLink> inner_;
  Settings settings_;
  std::mt19937 random_;
  std::deque<Held> outgoing_;
  std::deque<Held> incoming_;
  std::unordered_map<PeerId, Clock::time_point> lastOut_, lastIn_;
  std::vector<LinkEvent> arrived_;
  std::uint64_t lost_ = 0;
};

}  // namespace room
