/*
 * Turns messages into bytes and back, with the checks on the reading side. Encode visits a message
 * with EncodeVisitor, which fills a Writer behind the four header bytes; Decode judges the header,
 * then has ReadBody pull the fields through a Reader. The two sides share no layout table, so a
 * field added or moved in one must change the same way in the other. A bad field throws nothing:
 * the Reader remembers the failure, and Decode looks at that flag and at leftover bytes before it
 * hands a message out.
 */
#include "net/room/room_protocol.h"

#include <cmath>
#include <cstring>

namespace room {
namespace {

// These numbers travel as the fourth byte of a message. Decode accepts the whole range from Hello
// to Leave, so the values must stay without gaps, and a new last type has to move that check
// along.
enum class Type : std::uint8_t {
  Hello = 1,
  Refused = 2,
  Welcome = 3,
  Ready = 4,
  Pose = 5,
  Progress = 6,
  Finish = 7,
  RoomState = 8,
  Poses = 9,
  Leave = 10,
};

class Writer {
 public:
  // Takes up bytes 0 to 3, which is why a Reader starts at byte 4.
  explicit Writer(Type type) { bytes_ = {kMagic0, kMagic1, kProtocolVersion, static_cast<std::uint8_t>(type)}; }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  // The low byte goes first: 0x1234 is sent as 34 12. U32 builds on this, so its low half goes
  // first too.
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  // Copies the bits instead of converting the value, so the other side gets exactly the same
  // float; memcpy avoids the undefined behaviour of reading a float through an integer pointer.
  void F32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Vec(const platform::Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Rot(const platform::Quat& q) {
    F32(q.w);
    F32(q.x);
    F32(q.y);
    F32(q.z);
  }
  /// Cut to `max` bytes: the reader would refuse a longer one.
  void Text(const std::string& text, std::size_t max) {
    // The limits passed in (24, 48 and 200 bytes) fit the single length byte; one above 255 would
    // be cut short by the cast below.
    const std::size_t size = std::min(text.size(), max);
    U8(static_cast<std::uint8_t>(size));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // Laps beyond kMaxLaps are left out, because the reader refuses a larger count and the whole
  // message with it.
  void Laps(const std::vector<float>& laps) {
    const std::size_t count = std::min(laps.size(), kMaxLaps);
    U8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) F32(laps[i]);
  }
  // Moves the bytes out, so the writer is spent afterwards.
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// Reads fields in order; the first one missing or out of range marks the whole message bad,
/// and every later read gives zeros.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  void Fail() { ok_ = false; }

  // The numbers are all built from this read, so the check against the end of the message sits
  // here for them; Text, which copies a block, makes its own.
  std::uint8_t U8() {
    if (!ok_ || at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[at_++];
  }
  std::uint16_t U16() {
    // The low byte is read in a statement of its own: within one expression the two calls could
    // run in either order and swap the bytes.
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    // Widened before the shift, since a 16-bit value promotes to a signed int that has no room for
    // its top bit.
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  /// Only finite numbers: a NaN would pass every comparison the server makes.
  float F32() {
    const std::uint32_t bits = U32();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) {
      ok_ = false;
      return 0;
    }
    return v;
  }
  platform::Vec3 Vec() {
    // Declarators in one statement run from left to right, so the fields come off in the order
    // they were written. As arguments of a function call their order would be open.
    const float x = F32(), y = F32(), z = F32();
    return {x, y, z};
  }
  platform::Quat Rot() {
    const float w = F32(), x = F32(), y = F32(), z = F32();
    // The parts are finite, but their squares can overflow to infinity; the range test refuses
    // that, and also the length 0 that follows from a read that has already failed.
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    // A rotation is a unit quaternion; a little rounding is fine, a made-up one is not.
    if (!(length > 0.9f && length < 1.1f)) {
      ok_ = false;
      return {1, 0, 0, 0};
    }
    // Already a unit one is kept to the bit; a slightly longer one is made unit.
    if (std::abs(length - 1.0f) < 1e-3f) return {w, x, y, z};
    return {w / length, x / length, y / length, z / length};
  }
  std::string Text(std::size_t max, bool name) {
    const std::size_t size = U8();
    // The subtraction cannot wrap, because at_ does not pass the end. A name with length byte 30
    // is refused for its limit of 24 even if 30 bytes follow.
    if (!ok_ || size > max || bytes_.size() - at_ < size) {
      ok_ = false;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    // A name must also be non-empty and more than blanks; the other texts may be empty.
    if (name ? !ValidName(text) : !ValidUtf8(text)) ok_ = false;
    return text;
  }
  std::vector<float> Laps() {
    const std::size_t count = U8();
    if (count > kMaxLaps) {
      ok_ = false;
      return {};
    }
    std::vector<float> laps;
    // Stops at the first failed lap, so a message cut short does not fill the list with zeros up
    // to its count.
    for (std::size_t i = 0; i < count && ok_; ++i) {
      const float lap = F32();
      if (lap < 0) ok_ = false;
      laps.push_back(lap);
    }
    return laps;
  }
  // Reads one byte as a value from 0 to `last`, for enums numbered without gaps and for flags
  // (`last` is 1). A larger byte marks the message bad and comes back as 0, so no value outside
  // the enum is made.
  template <typename Enum>
  Enum Choice(std::uint8_t last) {
    const std::uint8_t v = U8();
    if (v > last) ok_ = false;
    return static_cast<Enum>(v > last ? 0 : v);
  }

  // Walks one character at a time: the first byte tells how many more follow, and each of those
  // adds six bits. C3 A9 gives 3 from the first byte and 0x29 from the second, so 0x03 << 6 | 0x29
  // = 0xE9.
  static bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      std::size_t extra = 0;
      std::uint32_t code = 0;
      if (c < 0x80) {
        code = c;
      } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
      } else {
        return false;
      }
      // The last byte of the character sits at i + extra and must be inside the text; a two-byte
      // form begun on the final byte fails here, before anything past the end is read.
      if (extra > 0 && i + extra >= text.size()) return false;
      for (std::size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        code = (code << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and numbers past Unicode's last.
      static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
      // The least value is looked up by the number of extra bytes. C0 AF decodes to 0x2F, but a
      // two-byte form starts at 0x80, so it is refused.
      if (code < kLeast[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
      // Control characters have no place in a name, a title or a reason.
      if (code < 0x20 || code == 0x7F) return false;
      i += extra + 1;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  // Past the header. Decode makes sure of four bytes before it creates a Reader; with fewer, the
  // size left over in Text would wrap around.
  std::size_t at_ = 4;
  bool ok_ = true;
};

// Used for a single pose and for each entry of Poses, 49 bytes a time; ReadPose must take the
// fields in the same order.
void WritePose(Writer& w, const Pose& pose) {
  w.U32(pose.sequence);
  w.U8(pose.restart);
  w.F32(pose.stamp);
  w.Vec(pose.position);
  w.Rot(pose.rotation);
  w.Vec(pose.velocity);
}

Pose ReadPose(Reader& r) {
  Pose pose;
  pose.sequence = r.U32();
  pose.restart = r.U8();
  pose.stamp = r.F32();
  pose.position = r.Vec();
  pose.rotation = r.Rot();
  pose.velocity = r.Vec();
  // Far beyond any place: such a number is no drone's.
  constexpr float kFar = 1e5f;
  // The limit holds for each axis by itself, and exactly 100000 still passes. The rotation needs
  // no such test, as Rot accepts near-unit lengths only.
  for (int i = 0; i < 3; ++i) {
    if (std::abs(pose.position[i]) > kFar || std::abs(pose.velocity[i]) > kFar) r.Fail();
  }
  return pose;
}

// One overload for each kind of message in the variant; std::visit does not compile if one is
// missing.
struct EncodeVisitor {
  std::vector<std::uint8_t> operator()(const Hello& m) const {
    Writer w(Type::Hello);
    w.Text(m.name, kMaxNameBytes);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Refused& m) const {
    Writer w(Type::Refused);
    w.Text(m.reason, kMaxReasonBytes);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Welcome& m) const {
    Writer w(Type::Welcome);
    w.U8(m.pilotId);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Ready& m) const {
    Writer w(Type::Ready);
    w.U8(m.ready ? 1 : 0);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Pose& m) const {
    Writer w(Type::Pose);
    WritePose(w, m);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Progress& m) const {
    Writer w(Type::Progress);
    w.U16(m.race);
    w.U8(m.restart);
    w.U16(m.passes);
    w.U8(m.gate);
    w.U8(m.crashed ? 1 : 0);
    w.F32(m.passTime);
    w.Laps(m.laps);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Finish& m) const {
    Writer w(Type::Finish);
    w.U16(m.race);
    w.F32(m.time);
    w.Laps(m.laps);
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const RoomState& m) const {
    Writer w(Type::RoomState);
    w.U8(static_cast<std::uint8_t>(m.phase));
    w.U16(m.race);
    w.Text(m.place, kMaxTitleBytes);
    w.Text(m.track, kMaxTitleBytes);
    w.U16(m.remainingMs);
    // A full table still fits one message: at most 108 bytes before the pilots and 41 for each of
    // 16 makes 764, under kMaxMessageBytes. Count again when adding a field.
    const std::size_t count = std::min(m.pilots.size(), kMaxPilots);
    w.U8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const PilotEntry& p = m.pilots[i];
      w.U8(p.id);
      w.Text(p.name, kMaxNameBytes);
      w.U8(static_cast<std::uint8_t>(p.state));
      w.U8(p.laps);
      w.U8(p.gate);
      w.F32(p.time);
      w.F32(p.gap);
      w.U8(p.place);
      w.U8(p.slot);
      w.U16(p.pingMs);
    }
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Poses& m) const {
    Writer w(Type::Poses);
    // Sixteen entries of 50 bytes, the count and the header make 805 bytes.
    const std::size_t count = std::min(m.entries.size(), kMaxPilots);
    w.U8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      w.U8(m.entries[i].id);
      WritePose(w, m.entries[i].pose);
    }
    return w.Take();
  }
  std::vector<std::uint8_t> operator()(const Leave&) const { return Writer(Type::Leave).Take(); }
};

// Returns a message even when a field was bad, with zeros or defaults in it, so the result may be
// used only after the reader's Ok has been asked.
Message ReadBody(Type type, Reader& r) {
  switch (type) {
    case Type::Hello:
      return Hello{r.Text(kMaxNameBytes, true)};
    case Type::Refused:
      return Refused{r.Text(kMaxReasonBytes, false)};
    case Type::Welcome:
      return Welcome{r.U8()};
    case Type::Ready:
      return Ready{r.Choice<std::uint8_t>(1) == 1};
    case Type::Pose:
      return ReadPose(r);
    case Type::Progress: {
      Progress m;
      m.race = r.U16();
      m.restart = r.U8();
      m.passes = r.U16();
      m.gate = r.U8();
      m.crashed = r.Choice<std::uint8_t>(1) == 1;
      m.passTime = r.F32();
      // F32 has already turned away NaN, so this plain comparison catches what is left.
      if (m.passTime < 0) r.Fail();
      m.laps = r.Laps();
      return m;
    }
    case Type::Finish: {
      Finish m;
      m.race = r.U16();
      m.time = r.F32();
      if (m.time < 0) r.Fail();
      m.laps = r.Laps();
      return m;
    }
    case Type::RoomState: {
      RoomState m;
      // The bound is the last enumerator; a phase added after Results would be refused until this
      // is raised.
      m.phase = r.Choice<Phase>(static_cast<std::uint8_t>(Phase::Results));
      m.race = r.U16();
      m.place = r.Text(kMaxTitleBytes, false);
      m.track = r.Text(kMaxTitleBytes, false);
      m.remainingMs = r.U16();
      const std::size_t count = r.U8();
      // Failing first keeps the loop from running at all, so an oversized count costs no memory.
      if (count > kMaxPilots) r.Fail();
      for (std::size_t i = 0; i < count && r.Ok(); ++i) {
        PilotEntry p;
        p.id = r.U8();
        p.name = r.Text(kMaxNameBytes, true);
        p.state = r.Choice<PilotState>(static_cast<std::uint8_t>(PilotState::Lost));
        p.laps = r.U8();
        p.gate = r.U8();
        p.time = r.F32();
        p.gap = r.F32();
        p.place = r.U8();
        p.slot = r.U8();
        p.pingMs = r.U16();
        // Place 16 is the last of sixteen, and 0 means not in the race; slots count from 0, so 16
        // is already outside. Time and gap may be negative, which means there is none.
        if (p.place > kMaxPilots || p.slot >= kMaxPilots) r.Fail();
        m.pilots.push_back(std::move(p));
      }
      return m;
    }
    case Type::Poses: {
      Poses m;
      const std::size_t count = r.U8();
      if (count > kMaxPilots) r.Fail();
      for (std::size_t i = 0; i < count && r.Ok(); ++i) {
        Poses::Entry e;
        e.id = r.U8();
        e.pose = ReadPose(r);
        m.entries.push_back(e);
      }
      return m;
    }
    case Type::Leave:
      return Leave{};
  }
  // Reached for a type without a case above; the Leave is a filler that the failure keeps from
  // being used.
  r.Fail();
  return Leave{};
}

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::Lobby:
      return "lobby";
    case Phase::Countdown:
      return "countdown";
    case Phase::Racing:
      return "racing";
    case Phase::Results:
      return "results";
  }
  // For a value outside the enum. The switch has no default label, so a compiler that warns about
  // unhandled values can point at a new phase.
  return "lobby";
}

const char* PilotStateName(PilotState state) {
  switch (state) {
    case PilotState::Lobby:
      return "lobby";
    case PilotState::Ready:
      return "ready";
    case PilotState::Flying:
      return "flying";
    case PilotState::Finished:
      return "finished";
    case PilotState::Crashed:
      return "crashed";
    case PilotState::Left:
      return "left";
    case PilotState::Lost:
      return "lost";
  }
  return "lobby";
}

// Worded to complete a sentence: the room logs "dropped a message that is" and then this text.
const char* DecodeErrorText(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "no error";
    case DecodeError::TooShort:
      return "too short";
    case DecodeError::TooLong:
      return "larger than any message";
    case DecodeError::BadMagic:
      return "not a room message";
    case DecodeError::OtherVersion:
      return "of another version";
    case DecodeError::UnknownType:
      return "of an unknown type";
    case DecodeError::Malformed:
      return "malformed";
  }
  return "malformed";
}

// The size is tested before the text is walked. Only the plain space counts as a blank here; tabs
// have already failed as control characters.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes || !Reader::ValidUtf8(name)) return false;
  return name.find_first_not_of(' ') != std::string::npos;
}

// Goes by the type byte alone, so encoded bytes can be sorted without decoding them.
bool SentUnreliably(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && (bytes[3] == static_cast<std::uint8_t>(Type::Pose) ||
                               bytes[3] == static_cast<std::uint8_t>(Type::Poses));
}

std::vector<std::uint8_t> Encode(const Message& message) { return std::visit(EncodeVisitor{}, message); }

// Goes from the cheapest check to the dearest, and each early return leaves `message` empty. The
// size and the magic bytes come before the version byte is believed.
Decoded Decode(std::span<const std::uint8_t> bytes) {
  Decoded out;
  if (bytes.size() > kMaxMessageBytes) {
    out.error = DecodeError::TooLong;
    return out;
  }
  if (bytes.size() < 4) {
    out.error = DecodeError::TooShort;
    return out;
  }
  if (bytes[0] != kMagic0 || bytes[1] != kMagic1) {
    out.error = DecodeError::BadMagic;
    return out;
  }
  out.version = bytes[2];
  const std::uint8_t typeByte = bytes[3];
  if (typeByte < static_cast<std::uint8_t>(Type::Hello) || typeByte > static_cast<std::uint8_t>(Type::Leave)) {
    // A type this version lacks may exist in another one, so the version is blamed first; that way
    // the sender is told to update instead of being ignored.
    out.error = out.version != kProtocolVersion ? DecodeError::OtherVersion : DecodeError::UnknownType;
    return out;
  }
  const auto type = static_cast<Type>(typeByte);
  // A refusal has the same layout in every version; anything else of another version is not read.
  if (out.version != kProtocolVersion && type != Type::Refused) {
    out.error = DecodeError::OtherVersion;
    return out;
  }
  Reader reader(bytes);
  Message message = ReadBody(type, reader);
  // Leftover bytes count as an error too: a Ready is five bytes, and one of six is malformed
  // although its field reads well.
  if (!reader.Ok() || !reader.AtEnd()) {
    out.error = DecodeError::Malformed;
    return out;
  }
  out.message = std::move(message);
  return out;
}

}  // namespace room
