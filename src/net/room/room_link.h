#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace room {

/// A connection's number on a link; 0 is none.
using PeerId = std::uint32_t;

/// What a link hands over when it is polled. The bytes are a copy, the caller's to keep.
struct LinkEvent {
  enum class Kind { Connected, Disconnected, Received };
  Kind kind = Kind::Received;
  PeerId peer = 0;
  std::vector<std::uint8_t> bytes;
  /// A Disconnected one: the other end closed it (it left), rather than falling silent (lost).
  bool orderly = false;
};

/// The transport under a room: connections, reliable ordered messages and unreliable ones. The
/// room's code talks only to this, so a test can wrap the real one (ENet) in loss and delay.
/// Every call returns at once; nothing waits on the network.
class RoomLink {
 public:
  virtual ~RoomLink() = default;
  /// Queues a message: a reliable one arrives once and in order, an unreliable one may be lost.
  virtual void Send(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable) = 0;
  /// Sends what is queued and appends to `events` what has arrived, at most `max` events (the
  /// rest wait for the next poll).
  virtual void Poll(std::vector<LinkEvent>& events, std::size_t max) = 0;
  /// Closes the connection once what is queued for it is sent.
  virtual void Disconnect(PeerId peer) = 0;
  /// The connection's round trip in milliseconds as the transport measures it.
  virtual std::uint32_t RoundTripMs(PeerId peer) const = 0;
  /// The other end's address and port, for the log.
  virtual std::string Describe(PeerId peer) const = 0;
};

/// An address and port given as "ADDRESS:PORT".
struct RoomAddress {
  std::string host;
  std::uint16_t port = 0;
  std::string Text() const { return host + ":" + std::to_string(port); }
};

/// Reads "ADDRESS:PORT": an IPv4 address in numbers or "localhost", and a port of 1 to 65535.
/// Names are not looked up, so no frame waits on a name server. Empty `error` when it reads.
RoomAddress ParseRoomAddress(const std::string& text, std::string& error);
/// Checks a host (as ParseRoomAddress does) and a port given apart.
bool ValidRoomHost(const std::string& host, std::string& error);

/// The real link on ENet. A server listens on one address and port; a game connects to one room.
class EnetLink : public RoomLink {
 public:
  /// Listens for up to `maxPeers` connections. Null, with the reason, when the port is taken or the
  /// address is not this machine's.
  static std::unique_ptr<EnetLink> Listen(const RoomAddress& address, std::size_t maxPeers, std::string& error);
  /// Starts connecting to a room; the connection is peer 1 and reports Connected, or Disconnected
  /// when the room does not answer within `timeoutMs`.
  static std::unique_ptr<EnetLink> Connect(const RoomAddress& address, std::uint32_t timeoutMs, std::string& error);
  ~EnetLink() override;

  void Send(PeerId peer, std::span<const std::uint8_t> bytes, bool reliable) override;
  void Poll(std::vector<LinkEvent>& events, std::size_t max) override;
  void Disconnect(PeerId peer) override;
  std::uint32_t RoundTripMs(PeerId peer) const override;
  std::string Describe(PeerId peer) const override;

  /// Every byte sent and received on the wire so far, with the transport's own headers.
  std::uint64_t BytesSent() const;
  std::uint64_t BytesReceived() const;
  /// The port it listens on or sends from.
  std::uint16_t LocalPort() const;

  struct Impl;

 private:
  explicit EnetLink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace room
