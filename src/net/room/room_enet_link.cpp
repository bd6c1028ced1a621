/*
 * Carries room messages over ENet for both ends: Listen opens a host for many peers, Connect a
 * host for one outgoing connection, and each returns a link that owns its host. Impl ties ENet's
 * peers to the numbers that callers use. Send queues packets, and Poll drives the host, turning
 * ENet's events into LinkEvents and flushing the queue, so it must be called regularly for traffic
 * to move. Destroying the link says goodbye to its peers before the host goes.
 */
#include <enet/enet.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "net/room/room_link.h"
#include "net/room/room_protocol.h"

namespace room {
namespace {

// Two channels, because ENet orders each one on its own: a reliable message being resent does not
// hold back the unreliable ones.
constexpr std::uint8_t kReliableChannel = 0;
constexpr std::uint8_t kUnreliableChannel = 1;
// A silent connection is lost after at most this long (ENet's own default waits 30 s).
constexpr std::uint32_t kLostAfterMs = 5000;
// Sent with a disconnection that is meant: a silent end (a timeout) comes with 0.
constexpr std::uint32_t kOrderly = 1;

/// ENet is initialised once for the process and stays up until it exits.
bool InitEnet() {
  static std::once_flag once;
  static bool ok = false;
  // Later calls return the result of the first, a failure included. The lambda can set ok without
  // capturing it because ok is static.
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

bool ToEnetAddress(const RoomAddress& address, ENetAddress& out, std::string& error) {
  if (!ValidRoomHost(address.host, error)) return false;
  // ENet's numeric parser takes no names, so localhost is turned into its address here.
  const std::string host = address.host == "localhost" ? "127.0.0.1" : address.host;
  if (enet_address_set_host_ip(&out, host.c_str()) != 0) {
    error = "\"" + address.host + "\" is not an address";
    return false;
  }
  out.port = address.port;
  return true;
}

std::string AddressText(const ENetAddress& address) {
  char host[64] = {};
  if (enet_address_get_host_ip(&address, host, sizeof host) != 0) return "?";
  return std::string(host) + ":" + std::to_string(address.port);
}

}  // namespace

// Holds the host and a two-way link between peers and numbers: peers leads from number to peer,
// and peer->data holds the number itself, cast to a pointer. Numbers start at 1 because a 0 in
// data would be null, which means not numbered yet. Both sides must be set and cleared together.
struct EnetLink::Impl {
  ENetHost* host = nullptr;
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextId = 1;

  ~Impl() {
    if (host) enet_host_destroy(host);
  }

  // Returns the peer's number, giving it the next one on first sight.
  PeerId IdOf(ENetPeer* peer) {
    if (peer->data) return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
    const PeerId id = nextId++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    peers[id] = peer;
    return id;
  }

  ENetPeer* PeerOf(PeerId id) const {
    const auto it = peers.find(id);
    return it == peers.end() ? nullptr : it->second;
  }

  void Limit() {
    // A packet larger than any message is refused by ENet before it is put together, and what a
    // peer may keep waiting is bounded.
    host->maximumPacketSize = kMaxMessageBytes;
    host->maximumWaitingData = 64 * 1024;
  }
};

RoomAddress ParseRoomAddress(const std::string& text, std::string& error) {
  error.clear();
  RoomAddress address;
  // Splits at the last colon, so "1:2:3" gives the host "1:2", which ValidRoomHost then refuses.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    error = "expected ADDRESS:PORT, such as 127.0.0.1:7777";
    return address;
  }
  address.host = text.substr(0, colon);
  if (!ValidRoomHost(address.host, error)) return address;
  const std::string port = text.substr(colon + 1);
  long value = 0;
  for (const char c : port) {
    // Testing value before the next digit is added keeps it small however long the text is.
    // "70000" ends the loop as 70000 and fails the range check below; "700000" is stopped at its
    // sixth digit.
    if (c < '0' || c > '9' || value > 65535) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) {
    error = "the port must be a number from 1 to 65535";
    return address;
  }
  address.port = static_cast<std::uint16_t>(value);
  return address;
}

bool ValidRoomHost(const std::string& host, std::string& error) {
  if (host == "localhost") return true;
  // Four numbers of 0 to 255: a name would have to be looked up, which can take seconds.
  int parts = 0, value = -1;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (value < 0) break;
      ++parts;
      value = -1;
      if (i == host.size()) {
        if (parts == 4) return true;
        break;
      }
      continue;
    }
    if (host[i] < '0' || host[i] > '9') break;
    value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
    // Stopping here also keeps value from overflowing on a long run of digits.
    if (value > 255) break;
  }
  error = "the address must be four numbers such as 192.168.1.20 (or localhost)";
  return false;
}

EnetLink::EnetLink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EnetLink::~EnetLink() {
  // Says goodbye to every connection at once, so the other side sees a leave rather than a loss.
  if (impl_ && impl_->host) {
    // The peers are still valid here, since Impl destroys the host after this body has run.
    for (const auto& [id, peer] : impl_->peers) enet_peer_disconnect_now(peer, kOrderly);
    enet_host_flush(impl_->host);
  }
}

std::unique_ptr<EnetLink> EnetLink::Listen(const RoomAddress& address, std::size_t maxPeers, std::string& error) {
  if (!InitEnet()) {
    error = "the network library could not start";
    return nullptr;
  }
  ENetAddress bind{};
  if (!ToEnetAddress(address, bind, error)) return nullptr;
  auto impl = std::make_unique<Impl>();
  // The 2 is the number of channels, which must cover both channel constants; the zeros leave
  // bandwidth unlimited.
  impl->host = enet_host_create(&bind, maxPeers, 2, 0, 0);
  if (!impl->host) {
    error = "cannot listen on " + address.Text() + ": the port is in use, or the address is not this machine's";
    return nullptr;
  }
  impl->Limit();
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(impl)));
}

std::unique_ptr<EnetLink> EnetLink::Connect(const RoomAddress& address, std::uint32_t timeoutMs, std::string& error) {
  if (!InitEnet()) {
    error = "the network library could not start";
    return nullptr;
  }
  ENetAddress to{};
  if (!ToEnetAddress(address, to, error)) return nullptr;
  auto impl = std::make_unique<Impl>();
  // Without an address to bind, the host accepts no incoming connections; it has room for one
  // peer.
  impl->host = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!impl->host) {
    error = "cannot open a network connection on this machine";
    return nullptr;
  }
  impl->Limit();
  ENetPeer* peer = enet_host_connect(impl->host, &to, 2, 0);
  if (!peer) {
    error = "cannot connect to " + address.Text();
    return nullptr;
  }
  // The connection attempt gives up after timeoutMs; once connected a silent room is lost
  // after kLostAfterMs.
  enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
  // Numbered before any event, so the room is peer 1 from the start and the destructor can reach
  // it even while the attempt is still running.
  impl->IdOf(peer);
  return std::unique_ptr<EnetLink>(new EnetLink(std::move(impl)));
}

void EnetLink::Send(PeerId id, std::span<const std::uint8_t> bytes, bool reliable) {
  ENetPeer* peer = impl_->PeerOf(id);
  // A message for an unknown, unfinished or closing connection, or one that is too large, is
  // dropped without a report to the caller.
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED || bytes.size() > kMaxMessageBytes) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  // ENet takes over the packet when the send succeeds; after a failure it is still ours to free.
  if (enet_peer_send(peer, reliable ? kReliableChannel : kUnreliableChannel, packet) != 0) enet_packet_destroy(packet);
}

void EnetLink::Poll(std::vector<LinkEvent>& events, std::size_t max) {
  ENetEvent event;
  for (std::size_t n = 0; n < max; ++n) {
    // A zero timeout: the call sends what is queued and takes what has arrived, never waits.
    const int got = enet_host_service(impl_->host, &event, 0);
    // Zero means nothing more has arrived, and a negative result is a failure; both end the poll.
    if (got <= 0) break;
    LinkEvent out;
    out.peer = impl_->IdOf(event.peer);
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        out.kind = LinkEvent::Kind::Connected;
        // Replaces the timeout set in Connect, and sets the one for connections a listening host
        // accepts.
        enet_peer_timeout(event.peer, 0, kLostAfterMs / 2, kLostAfterMs);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        out.kind = LinkEvent::Kind::Disconnected;
        out.orderly = event.data == kOrderly;
        // ENet reuses the peer object for a later connection. Clearing both sides gives that
        // connection a new number, so an old number cannot reach it.
        impl_->peers.erase(out.peer);
        event.peer->data = nullptr;
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        // Copied out because the packet is destroyed right after.
        out.kind = LinkEvent::Kind::Received;
        out.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_NONE:
        continue;
    }
    events.push_back(std::move(out));
  }
  // Servicing can return an event before it sends, so a loop that stops at max could leave
  // messages queued.
  enet_host_flush(impl_->host);
}

void EnetLink::Disconnect(PeerId id) {
  // Queued packets still go out first, so a last message can arrive before the end. The number
  // stays known until Poll reports Disconnected.
  if (ENetPeer* peer = impl_->PeerOf(id)) enet_peer_disconnect_later(peer, kOrderly);
}

std::uint32_t EnetLink::RoundTripMs(PeerId id) const {
  const ENetPeer* peer = impl_->PeerOf(id);
  return peer ? peer->roundTripTime : 0;
}

std::string EnetLink::Describe(PeerId id) const {
  const ENetPeer* peer = impl_->PeerOf(id);
  return peer ? AddressText(peer->address) : "a closed connection";
}

std::uint64_t EnetLink::BytesSent() const { return impl_->host->totalSentData; }
std::uint64_t EnetLink::BytesReceived() const { return impl_->host->totalReceivedData; }
std::uint16_t EnetLink::LocalPort() const { return impl_->host->address.port; }

}  // namespace room
