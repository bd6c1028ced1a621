#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/math.h"

/// The messages between a room server and the games in it: small, versioned and checked. Every
/// message starts with the same four bytes (the two magic bytes, the protocol version, the message
/// type); the rest is the type's fields, little-endian, texts as a length byte and UTF-8 bytes.
/// A refusal keeps one layout in every version, so a game of another version can still read why.
namespace room {

constexpr std::uint8_t kMagic0 = 'D';
constexpr std::uint8_t kMagic1 = 'R';
/// Raised whenever a message's layout changes: games and servers of different versions refuse
/// each other with "update your game".
constexpr std::uint8_t kProtocolVersion = 1;
/// No message is larger; a bigger one is dropped unread.
constexpr std::size_t kMaxMessageBytes = 1200;
constexpr std::size_t kMaxPilots = 16;
/// A pilot's name, in bytes of UTF-8.
constexpr std::size_t kMaxNameBytes = 24;
/// A place's or a track's name, in bytes.
constexpr std::size_t kMaxTitleBytes = 48;
constexpr std::size_t kMaxReasonBytes = 200;
/// Laps one race can report (a circuit race flies three).
constexpr std::size_t kMaxLaps = 8;

enum class Phase : std::uint8_t { Lobby = 0, Countdown = 1, Racing = 2, Results = 3 };
/// A pilot as the room sees them. Left, Crashed and Lost stay in the table until the next race.
enum class PilotState : std::uint8_t { Lobby = 0, Ready = 1, Flying = 2, Finished = 3, Crashed = 4, Left = 5, Lost = 6 };

const char* PhaseName(Phase phase);
const char* PilotStateName(PilotState state);

/// Game to server, first of all: who is joining.
struct Hello {
  std::string name;
};
/// Server to game: the join is refused, and why ("update your game", "the room is full").
struct Refused {
  std::string reason;
};
/// Server to game: the join is accepted.
struct Welcome {
  std::uint8_t pilotId = 0;
};
/// Game to server: ready (or no longer ready) for the next race.
struct Ready {
  bool ready = true;
};
/// Game to server and on to the others, about 30 times a second, unreliable: where the drone is.
struct Pose {
  std::uint32_t sequence = 0;
  /// Raised by every restart of the pilot's race, so the others jump to the new start instead of
  /// flying there.
  std::uint8_t restart = 0;
  /// The sender's clock in seconds when it was sent.
  float stamp = 0;
  platform::Vec3 position{0, 0, 0};
  platform::Quat rotation{1, 0, 0, 0};
  platform::Vec3 velocity{0, 0, 0};
};
/// Game to server, reliable, after every counted gate pass and at a crash.
struct Progress {
  std::uint16_t race = 0;
  std::uint8_t restart = 0;
  /// Gate passes counted since the start (the first starts the timer).
  std::uint16_t passes = 0;
  std::uint8_t gate = 0;  ///< the gate to fly through next, from 0
  bool crashed = false;
  /// The race time of the last counted pass, in seconds.
  float passTime = 0;
  /// Every lap completed, in seconds of the race clock.
  std::vector<float> laps;
};
/// Game to server, reliable: the race is flown to its end in this time (the time its own finish
/// screen shows), with the laps that make it up.
struct Finish {
  std::uint16_t race = 0;
  float time = 0;
  std::vector<float> laps;
};
/// One line of the room's table.
struct PilotEntry {
  std::uint8_t id = 0;
  std::string name;
  PilotState state = PilotState::Lobby;
  std::uint8_t laps = 0;
  std::uint8_t gate = 0;
  /// The accepted finish time in seconds, below 0 until there is one.
  float time = -1;
  /// The gap to the leader in seconds: at the last gate this pilot passed (by when the passes
  /// reached the room), or between the finish times; below 0 for the leader or when there is none.
  float gap = -1;
  std::uint8_t place = 0;  ///< 1 for the first; 0 for a pilot not in the race
  std::uint8_t slot = 0;   ///< the start position, from 0
  std::uint16_t pingMs = 0;
};
/// Server to every game, reliable, on every change and once a second: the whole room.
struct RoomState {
  Phase phase = Phase::Lobby;
  std::uint16_t race = 0;  ///< the race being flown or about to be, from 1
  std::string place;
  std::string track;
  /// Milliseconds left of the countdown or of the results.
  std::uint16_t remainingMs = 0;
  std::vector<PilotEntry> pilots;
};
/// Server to every game, about 30 times a second, unreliable: the other drones.
struct Poses {
  struct Entry {
    std::uint8_t id = 0;
    Pose pose;
  };
  std::vector<Entry> entries;
};
/// Game to server, reliable: leaving on purpose (a lost connection is seen without it).
struct Leave {};

using Message = std::variant<Hello, Refused, Welcome, Ready, Pose, Progress, Finish, RoomState, Poses, Leave>;

/// Why a message could not be read. A message of another version is answered, the rest dropped.
enum class DecodeError { None, TooShort, TooLong, BadMagic, OtherVersion, UnknownType, Malformed };
const char* DecodeErrorText(DecodeError error);

struct Decoded {
  std::optional<Message> message;
  DecodeError error = DecodeError::None;
  /// The version the message says it is, when the magic bytes matched.
  std::uint8_t version = 0;
};

std::vector<std::uint8_t> Encode(const Message& message);
/// Reads one message; every field is checked (sizes, counts, ranges, UTF-8 names, finite numbers).
/// A refusal is read whatever its version says.
Decoded Decode(std::span<const std::uint8_t> bytes);

/// Whether the room sends this message unreliably (the poses); false for what is not a message.
bool SentUnreliably(std::span<const std::uint8_t> bytes);

/// Whether a pilot's name can be used: 1 to kMaxNameBytes bytes of UTF-8 with no control
/// characters and not only blanks.
bool ValidName(const std::string& name);

}  // namespace room
