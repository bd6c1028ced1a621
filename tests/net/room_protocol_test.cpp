/*
 * Checks the room's binary message format by passing messages through Encode and Decode. Samples
 * must survive the round trip, while cut, padded, altered or out-of-range input must yield no
 * message. A message opens with two magic bytes, the version and the type, and the tests overwrite
 * these by position. The last test fills the tables to their limits to show that they still fit.
 */
#include "net/room/room_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace room {
namespace {

// One of every message, with fields that are not their defaults.
std::vector<Message> Samples() {
  // The rotation is normalized because Decode refuses one that is not of unit length, as the {3,
  // 0, 0, 0} case below shows.
  Pose pose{7, 2, 12.5f, {1, 2, 3}, glm::normalize(platform::Quat(0.9f, 0.1f, 0.2f, 0.3f)), {4, 5, 6}};
  RoomState state{Phase::Racing, 3, "Meadow", "Circuit race 1", 1500, {}};
  state.pilots.push_back({4, "Ann", PilotState::Finished, 3, 0, 40.33f, -1, 1, 0, 12});
  // The name ends in a two-byte UTF-8 letter, the valid counterpart of the broken sequences
  // refused further down.
  state.pilots.push_back({9, "Bo \xc3\xa9", PilotState::Lost, 1, 4, -1, 2.5f, 2, 1, 0});
  return {Hello{"Ann"},
          Refused{"the room is full (16 pilots)"},
          Welcome{5},
          Ready{false},
          pose,
          Progress{3, 1, 7, 2, true, 20.25f, {13.5f}},
          Finish{3, 40.33f, {13.41f, 13.46f, 13.46f}},
          state,
          Poses{{{4, pose}, {9, pose}}},
          Leave{}};
}

TEST(RoomProtocolTest, EveryMessageReadsBackAsItWasWritten) {
  for (const Message& message : Samples()) {
    const std::vector<std::uint8_t> bytes = Encode(message);
    ASSERT_LE(bytes.size(), kMaxMessageBytes);
    const Decoded decoded = Decode(bytes);
    ASSERT_TRUE(decoded.message) << "type " << message.index() << ": " << DecodeErrorText(decoded.error);
    // Written again, the message gives the same bytes: every field came back.
    EXPECT_EQ(Encode(*decoded.message), bytes) << "type " << message.index();
  }
}

TEST(RoomProtocolTest, EveryShortenedOrLengthenedMessageIsRefused) {
  for (const Message& message : Samples()) {
    const std::vector<std::uint8_t> bytes = Encode(message);
    // Tries each proper prefix, from no bytes to one short of the whole. Only the refusal is
    // checked, as the kind of error may depend on where the cut falls.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      const std::span<const std::uint8_t> cut(bytes.data(), size);
      EXPECT_FALSE(Decode(cut).message) << "type " << message.index() << " cut to " << size;
    }
    // A single spare byte must be refused too: the fields have to use up the message exactly.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(Decode(longer).error, DecodeError::Malformed) << "type " << message.index();
  }
}

TEST(RoomProtocolTest, RefusesWhatIsNotAMessageOfThisVersion) {
  std::vector<std::uint8_t> hello = Encode(Hello{"Ann"});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    DecodeError error;
  };
  std::vector<Case> cases;
  cases.push_back({"oversized", std::vector<std::uint8_t>(kMaxMessageBytes + 1, 'D'), DecodeError::TooLong});
  cases.push_back({"empty", {}, DecodeError::TooShort});
  // Each case starts from a fresh copy of the valid message, so just one header byte is wrong and
  // the expected error can have no other cause.
  auto bad = hello;
  bad[0] = 'X';
  cases.push_back({"bad magic", bad, DecodeError::BadMagic});
  bad = hello;
  bad[2] = kProtocolVersion + 1;
  cases.push_back({"next version", bad, DecodeError::OtherVersion});
  bad = hello;
  bad[3] = 200;
  cases.push_back({"unknown type", bad, DecodeError::UnknownType});
  // In turn: empty, only spaces, a control character, bytes that are never valid UTF-8, an
  // overlong encoding of '/', and 40 bytes of plain text. The message is put together by hand with
  // a correct length byte, so the name itself is the reason for the refusal.
  for (const std::string name : {"", "   ", "a\nb", "\xff\xfe", "\xc0\xaf", "a name far longer than twenty-four bytes"}) {
    std::string text = std::string{static_cast<char>(kMagic0), static_cast<char>(kMagic1),
                                   static_cast<char>(kProtocolVersion), 1, static_cast<char>(name.size())} + name;
    cases.push_back({"bad name", std::vector<std::uint8_t>(text.begin(), text.end()), DecodeError::Malformed});
  }
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes).error, c.error) << c.what;
}

TEST(RoomProtocolTest, RefusesNumbersNoDroneHas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Encode does not stop these values, so Decode has to. 2e5 is finite and needs a range check
  // beyond the tests for NaN and infinity.
  std::vector<Message> bad = {
      Pose{1, 0, nan, {0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0}},
      Pose{1, 0, 1, {inf, 0, 0}, {1, 0, 0, 0}, {0, 0, 0}},
      Pose{1, 0, 1, {2e5f, 0, 0}, {1, 0, 0, 0}, {0, 0, 0}},
      Pose{1, 0, 1, {0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0}},  // not a rotation
      Finish{1, -4, {1, 1, 1}},
      Finish{1, 4, {1, -1, 1}},
      Progress{1, 0, 1, 0, false, nan, {}},
  };
  for (const Message& message : bad) EXPECT_FALSE(Decode(Encode(message)).message) << "type " << message.index();
}

// Refused is exempt from the version check that turns away the altered Hello above, so a game can
// read why a room of another version rejected it. The sender's version is handed back beside the
// message.
TEST(RoomProtocolTest, ARefusalOfAnotherVersionIsStillRead) {
  std::vector<std::uint8_t> bytes = Encode(Refused{"update your game"});
  bytes[2] = kProtocolVersion + 7;
  const Decoded decoded = Decode(bytes);
  ASSERT_TRUE(decoded.message);
  EXPECT_EQ(std::get<Refused>(*decoded.message).reason, "update your game");
  EXPECT_EQ(decoded.version, kProtocolVersion + 7);
}

TEST(RoomProtocolTest, ATableOfSixteenPilotsFitsOneMessage) {
  // Titles and names take their full byte limits, so the room table is tried with its longest
  // texts.
  RoomState state{Phase::Racing, 1, std::string(kMaxTitleBytes, 'p'), std::string(kMaxTitleBytes, 't'), 0, {}};
  Poses poses;
  for (std::uint8_t i = 0; i < kMaxPilots; ++i) {
    state.pilots.push_back({i, std::string(kMaxNameBytes, 'n'), PilotState::Flying, 2, 3, -1, 1, 1, i, 50});
    poses.entries.push_back({i, Pose{}});
  }
  EXPECT_TRUE(Decode(Encode(state)).message);
  EXPECT_TRUE(Decode(Encode(poses)).message);
  // Makes one pilot too many by repeating the last row; with 16 places, 17 rows are written as 16.
  state.pilots.push_back(state.pilots.back());
  // More than a room holds is cut to what it holds when written.
  EXPECT_EQ(std::get<RoomState>(*Decode(Encode(state)).message).pilots.size(), kMaxPilots);
}

}  // namespace
}  // namespace room
