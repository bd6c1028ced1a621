/*
 * Wraps another link to imitate a slow network that loses messages. Each direction has a queue
 * sorted by due time, and Due picks the time for a message or says that it is lost. Send and
 * Disconnect put entries in the outgoing queue, and Poll moves them to the inner link and brings
 * arrivals back through the incoming one, so delays are as fine as the calls to Poll are frequent.
 */
#include "net/room/room_lossy_link.h"

#include <algorithm>

#include "net/room/room_protocol.h"

namespace room {

LossyLink::LossyLink(std::unique_ptr<RoomLink> inner, Settings settings)
    : inner_(std::move(inner)), settings_(settings), random_(settings.seed) {}

// An unlucky reliable message is made late instead of lost, as if it were resent: with a delay of
// 50 ms it is due after 150. One sent 10 ms later would be due at 60, but waits until 150 too, so
// reliable messages keep their order.
LossyLink::Clock::time_point LossyLink::Due(PeerId peer, bool reliable, bool& drop,
                                            std::unordered_map<PeerId, Clock::time_point>& last) {
  const bool unlucky = std::uniform_real_distribution<double>(0, 1)(random_) < settings_.loss;
  Clock::time_point due = Clock::now() + settings_.delay;
  drop = unlucky && !reliable;
  if (reliable) {
    if (unlucky) due += 2 * settings_.delay;
    due = std::max(due, last[peer]);
    last[peer] = due;
  }
  // Counts unlucky reliable messages too, though they still arrive.
  if (unlucky) ++lost_;
  return due;
}

void LossyLink::Send(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable) {
  bool drop = false;
  const Clock::time_point due = Due(peer, reliable, drop, lastOut_);
  if (drop) return;
  Held held{due, LinkEvent{LinkEvent::Kind::Received, peer, {bytes.begin(), bytes.end()}}, reliable, false};
  // Kept in the order they come out.
  const auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), due,
                                   [](Clock::time_point t, const Held& h) { return t < h.due; });
  // upper_bound places it after entries with the same due time, so ties keep the order of sending.
  outgoing_.insert(at, std::move(held));
}

void LossyLink::Disconnect(PeerId peer) {
  // After what was sent before it.
  Clock::time_point due = std::max(Clock::now() + settings_.delay, lastOut_[peer]);
  lastOut_[peer] = due;
  const auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), due,
                                   [](Clock::time_point t, const Held& h) { return t < h.due; });
  outgoing_.insert(at, Held{due, LinkEvent{LinkEvent::Kind::Disconnected, peer, {}}, true, true});
}

std::uint32_t LossyLink::RoundTripMs(PeerId peer) const {
  // The delay is added once for each direction.
  return inner_->RoundTripMs(peer) + static_cast<std::uint32_t>(2 * settings_.delay.count());
}

void LossyLink::Poll(std::vector<LinkEvent>& events, std::size_t max) {
  const Clock::time_point now = Clock::now();
  while (!outgoing_.empty() && outgoing_.front().due <= now) {
    Held& held = outgoing_.front();
    if (held.disconnect) {
      inner_->Disconnect(held.event.peer);
    } else {
      inner_->Send(held.event.peer, held.event.bytes, held.reliable);
    }
    outgoing_.pop_front();
  }
  arrived_.clear();
  // Polled after the due messages are handed over, so the inner link can send them in this same
  // call.
  inner_->Poll(arrived_, max);
  for (LinkEvent& event : arrived_) {
    // Connections, their ends and reliable messages keep their order and are only made late;
    // the poses, sent unreliably, may be lost.
    const bool reliable = event.kind != LinkEvent::Kind::Received || !SentUnreliably(event.bytes);
    bool drop = false;
    const Clock::time_point due = Due(event.peer, reliable, drop, lastIn_);
    if (drop) continue;
    const auto at = std::upper_bound(incoming_.begin(), incoming_.end(), due,
                                     [](Clock::time_point t, const Held& h) { return t < h.due; });
    incoming_.insert(at, Held{due, std::move(event), reliable, false});
  }
  for (std::size_t n = 0; n < max && !incoming_.empty() && incoming_.front().due <= now; ++n) {
    events.push_back(std::move(incoming_.front().event));
    incoming_.pop_front();
  }
}

}  // namespace room
