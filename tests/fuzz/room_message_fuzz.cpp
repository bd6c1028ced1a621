// The room's message reader and the room itself against arbitrary bytes: every message that reads
// writes back to bytes that read the same, and a room fed the input as messages from a few
// connections (before and after their hello) keeps running and keeps its table in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "net/room/room_protocol.h"
#include "net/room/room_server.h"

namespace {

/// A link with no network: what the test hands it arrives at the next poll; what the room sends
/// is counted and read back by the reader, as a game would.
class FuzzLink : public room::RoomLink {
 public:
  std::deque<room::LinkEvent> pending;
  void Send(room::PeerId, std::span<const std::uint8_t> bytes, bool) override {
    // The room's own messages must be ones a game can read.
    if (!room::Decode(bytes).message) std::abort();
  }
  void Poll(std::vector<room::LinkEvent>& events, std::size_t max) override {
    while (!pending.empty() && events.size() < max) {
      events.push_back(std::move(pending.front()));
      pending.pop_front();
    }
  }
  void Disconnect(room::PeerId peer) override { pending.push_back({room::LinkEvent::Kind::Disconnected, peer, {}, true}); }
  std::uint32_t RoundTripMs(room::PeerId) const override { return 20; }
  std::string Describe(room::PeerId) const override { return "fuzz"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> whole(data, size);
  const room::Decoded decoded = room::Decode(whole);
  if (decoded.message) {
    const std::vector<std::uint8_t> again = room::Encode(*decoded.message);
    const room::Decoded reread = room::Decode(again);
    if (!reread.message || room::Encode(*reread.message) != again) std::abort();
  }

  auto link = std::make_unique<FuzzLink>();
  FuzzLink& fuzz = *link;
  room::RoomSettings settings;
  settings.course = {"Fuzz place", "Circuit race 1", 3, 3, 30, 45, 27};
  settings.countdownSeconds = 0.05;
  room::RoomServer server(std::move(link), settings, nullptr);
  // Three games say hello and get ready; the rest of the input is theirs to send: a byte picks
  // the connection, a byte the length, then the message.
  for (room::PeerId peer = 1; peer <= 3; ++peer) {
    fuzz.pending.push_back({room::LinkEvent::Kind::Connected, peer, {}, false});
    fuzz.pending.push_back({room::LinkEvent::Kind::Received, peer, room::Encode(room::Hello{"P" + std::to_string(peer)}), false});
    fuzz.pending.push_back({room::LinkEvent::Kind::Received, peer, room::Encode(room::Ready{true}), false});
  }
  double now = 0;
  server.Service(now);
  server.Service(now += 0.1);
  std::size_t at = 0;
  while (at + 2 <= size) {
    const room::PeerId peer = 1 + data[at] % 5;  // 4 and 5 never said hello
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    fuzz.pending.push_back({room::LinkEvent::Kind::Received, peer, {data + at + 2, data + at + 2 + length}, false});
    at += 2 + length;
    server.Service(now += 0.01);
  }
  server.Service(now += 1);
  if (server.State().pilots.size() > room::kMaxPilots) std::abort();
  return 0;
}
