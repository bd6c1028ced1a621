/*
 * Turns a recorded race into bytes and back. Encode and Decode go through the same fields in the
 * same order, with nothing in the bytes to name them, so a change to one needs the same change in
 * the other. Frames and steps are stored as differences: a flag byte says which values follow, and
 * the rest carry over from the frame or step before. Both sides therefore start from the same
 * default Frame and Step and update them at the same points.
 */
#include "replay/race_recording.h"

#include <cmath>
#include <cstring>

#include "replay/byte_reader.h"
#include "replay/byte_writer.h"

using platform::Quat;
using platform::Vec2;
using platform::Vec3;

namespace {

// Far beyond what a place file or a race makes.
constexpr std::size_t kMaxText = 4096;
constexpr std::uint64_t kMaxFrames = 50'000'000;

// A step's flags: which controls differ from the step before, and whether settings follow.
constexpr std::uint8_t kYaw = 1, kThrottle = 2, kRoll = 4, kPitch = 8, kSettings = 16;
// A frame's flags: a real time or a time scale other than the frame before's follows.
constexpr std::uint8_t kNewSeconds = 1, kNewScale = 2;
// Decode refuses a flag byte with any bit outside these two masks, so a new flag has to be added
// here as well.
constexpr std::uint8_t kKnownFrameFlags = kNewSeconds | kNewScale;
constexpr std::uint8_t kKnownStepFlags = kYaw | kThrottle | kRoll | kPitch | kSettings;

void Put(ByteWriter& out, const Vec3& v) {
  out.F32(v.x);
  out.F32(v.y);
  out.F32(v.z);
}
void Put(ByteWriter& out, const Quat& q) {
  out.F32(q.x);
  out.F32(q.y);
  out.F32(q.z);
  out.F32(q.w);
}

bool Finite(float v) { return std::isfinite(v); }

/// Reads a float, failing the reader on one that is not finite.
float Number(ByteReader& in) {
  const float v = in.F32();
  if (!Finite(v)) in.Fail();
  return v;
}
Vec3 GetVec3(ByteReader& in) {
  const float x = Number(in), y = Number(in), z = Number(in);
  return {x, y, z};
}
Quat GetQuat(ByteReader& in) {
  // Read into named values first because the order in which constructor arguments are evaluated is
  // not fixed. The bytes hold w last, while the constructor takes it first.
  const float x = Number(in), y = Number(in), z = Number(in), w = Number(in);
  return Quat(w, x, y, z);
}

/// A flight mode's number, failing the reader on one that names none.
FlyMode GetMode(ByteReader& in) {
  const std::uint8_t v = in.U8();
  // Relies on HRZ having the highest number of the modes. The cast below still returns a value
  // after a failure, so callers must check the reader before they use it.
  if (v > static_cast<std::uint8_t>(FlyMode::HRZ)) in.Fail();
  return static_cast<FlyMode>(v);
}

}  // namespace

void RaceRecording::Encode(ByteWriter& out) const {
  out.Text(placeName);
  out.Text(trackName);
  out.U8(static_cast<std::uint8_t>(flyMode));
  out.F32(sens);
  out.F32(cameraAngle);
  out.U8(bestBefore ? 1 : 0);
  // Written even when there is no best time, as 0, so that the fields after it do not shift; the
  // byte before tells the two cases apart.
  out.F32(bestBefore.value_or(0));
  out.F64(stepRemainder);
  Put(out, start.position);
  Put(out, start.rotation);
  Put(out, start.velocity);
  Put(out, start.angularVelocity);

  out.VarU(frames.size());
  // Declared outside the loops, so a frame's first step is compared with the last step of an
  // earlier frame. The defaults in the header are part of the format: other ones would change what
  // existing files mean.
  Frame last;
  Step before;
  for (const Frame& frame : frames) {
    // Frames of 0.016 s at scale 1, the same again, then 0.016 s at scale 0.5 get the flags 3, 0
    // and 2.
    const std::uint8_t flags = (frame.seconds != last.seconds ? kNewSeconds : 0) |
                               (frame.timeScale != last.timeScale ? kNewScale : 0);
    out.U8(flags);
    if (flags & kNewSeconds) out.F32(frame.seconds);
    if (flags & kNewScale) out.F32(frame.timeScale);
    // Only the count is written, not firstStep. Decode rebuilds that by adding up the counts, so
    // the frames must cover the steps in order, without gaps or overlaps.
    out.VarU(frame.stepCount);
    last = frame;
    for (std::size_t i = frame.firstStep; i < frame.firstStep + frame.stepCount; ++i) {
      const Step& step = steps[i];
      // Compared bit for bit (as floats they may be equal and still differ, 0 and -0).
      auto differs = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) != 0; };
      const Controls& now = step.controls;
      const Controls& then = before.controls;
      // A step where only yaw and pitch moved gets 1 + 8 = 9 and two floats, yaw first; one that
      // changes nothing is a single 0 byte.
      const std::uint8_t changed = (differs(now.yaw, then.yaw) ? kYaw : 0) |
                                   (differs(now.throttle, then.throttle) ? kThrottle : 0) |
                                   (differs(now.roll, then.roll) ? kRoll : 0) |
                                   (differs(now.pitch, then.pitch) ? kPitch : 0) |
                                   (step.settingsChange ? kSettings : 0);
      out.U8(changed);
      if (changed & kYaw) out.F32(now.yaw);
      if (changed & kThrottle) out.F32(now.throttle);
      if (changed & kRoll) out.F32(now.roll);
      if (changed & kPitch) out.F32(now.pitch);
      // Follows the step's own mark, not a comparison: the mode and sensitivity are written even
      // when they equal the earlier ones.
      if (changed & kSettings) {
        out.U8(static_cast<std::uint8_t>(step.flyMode));
        out.F32(step.sens);
      }
      before = step;
    }
  }

  out.U8(finished ? 1 : 0);
  out.F32(raceSeconds);
  out.Text(finishMessage);
  Put(out, endPosition);
  Put(out, endRotation);
  out.U8(flightModel == FlightSettings::Model::Realistic ? 1 : 0);
  if (flightModel == FlightSettings::Model::Realistic) {
    // The airframe is stored by its key alone and looked up again on reading, so a key that is no
    // longer known makes the recording unreadable.
    out.Text(realistic.airframe.key);
    out.F32(realistic.maxTilt);
    out.U8(realistic.batterySag ? 1 : 0);
    for (const RateCurve& c : realistic.rates.axis) {
      out.U8(c.kind == RateCurve::Kind::Classic ? 1 : 0);
      for (float v : {c.centerRate, c.maxRate, c.expo, c.rcRate, c.superRate, c.rcExpo}) out.F32(v);
    }
  }
}

// Bad values only fail the reader, and reading goes on to the next Ok() check, which ends each
// block. Nothing read may size or index anything before that check.
std::optional<RaceRecording> RaceRecording::Decode(ByteReader& in, std::string& error, std::uint16_t version) {
  RaceRecording race;
  // Fails the reader too, since a frame count can be refused while the reader is still good.
  auto fail = [&](std::string why) -> std::optional<RaceRecording> {
    in.Fail();
    error = std::move(why);
    return std::nullopt;
  };
  race.placeName = in.Text(kMaxText);
  race.trackName = in.Text(kMaxText);
  race.flyMode = GetMode(in);
  race.sens = Number(in);
  race.cameraAngle = Number(in);
  const std::uint8_t hasBest = in.U8();
  const float best = Number(in);
  if (hasBest > 1) in.Fail();
  if (hasBest) race.bestBefore = best;
  race.stepRemainder = in.F64();
  // NaN would pass both range comparisons, so it is tested for separately.
  if (!std::isfinite(race.stepRemainder) || race.stepRemainder < 0 || race.stepRemainder > 1) in.Fail();
  race.start.position = GetVec3(in);
  race.start.rotation = GetQuat(in);
  race.start.velocity = GetVec3(in);
  race.start.angularVelocity = GetVec3(in);
  if (!in.Ok()) return fail("its race's set-up is damaged");

  const std::uint64_t frameCount = in.VarU();
  // Every frame takes two bytes at least: more frames than that are a damaged count.
  if (!in.Ok() || frameCount > kMaxFrames || frameCount > in.Remaining() / 2) {
    return fail("its count of frames is more than the file holds");
  }
  // Reserved only after the count is checked: with 100 bytes left, at most 50 frames are accepted,
  // so a damaged count cannot ask for a huge block of memory.
  race.frames.reserve(static_cast<std::size_t>(frameCount));
  Frame last;
  Step before;
  for (std::uint64_t n = 0; n < frameCount; ++n) {
    Frame frame = last;
    const std::uint8_t flags = in.U8();
    if (flags & ~kKnownFrameFlags) in.Fail();
    if (flags & kNewSeconds) frame.seconds = Number(in);
    if (flags & kNewScale) frame.timeScale = Number(in);
    if (frame.seconds < 0 || frame.timeScale < 0) in.Fail();
    const std::uint64_t stepCount = in.VarU();
    // A frame holds at most a few steps (at most a third of a second at a time scale of a few);
    // every step takes a byte at least.
    if (stepCount > 1000 || stepCount > in.Remaining()) in.Fail();
    if (!in.Ok()) return fail("frame " + std::to_string(n + 1) + " is damaged or cut short");
    // Taken before this frame's steps are added: after a first frame of two steps, the second
    // frame gets 2.
    frame.firstStep = race.steps.size();
    frame.stepCount = static_cast<std::uint32_t>(stepCount);
    for (std::uint64_t k = 0; k < stepCount; ++k) {
      Step step = before;
      const std::uint8_t changed = in.U8();
      if (changed & ~kKnownStepFlags) in.Fail();
      if (changed & kYaw) step.controls.yaw = Number(in);
      if (changed & kThrottle) step.controls.throttle = Number(in);
      if (changed & kRoll) step.controls.roll = Number(in);
      if (changed & kPitch) step.controls.pitch = Number(in);
      // Set for each step, because the copy of the step before may carry its mark. The copied
      // flyMode and sens count only where the mark is set.
      step.settingsChange = (changed & kSettings) != 0;
      if (step.settingsChange) {
        step.flyMode = GetMode(in);
        step.sens = Number(in);
      }
      if (!in.Ok()) return fail("a step of frame " + std::to_string(n + 1) + " is damaged or cut short");
      race.steps.push_back(step);
      before = step;
    }
    race.frames.push_back(frame);
    last = frame;
  }

  const std::uint8_t finished = in.U8();
  if (finished > 1) in.Fail();
  race.finished = finished == 1;
  race.raceSeconds = Number(in);
  race.finishMessage = in.Text(kMaxText);
  race.endPosition = GetVec3(in);
  race.endRotation = GetQuat(in);
  if (!in.Ok()) return fail("the end of its race is damaged or cut short");
  // Older recordings have no flight model bytes, so reading on would take bytes that are not this
  // race's; the model stays at its default, Arcade.
  if (version < 3) return race;
  const std::uint8_t model = in.U8();
  if (model > 1) in.Fail();
  if (model == 1) {
    race.flightModel = FlightSettings::Model::Realistic;
    const Airframe* airframe = Airframe::FromKey(in.Text(kMaxText));
    if (!airframe) in.Fail();
    if (airframe) race.realistic.airframe = *airframe;
    race.realistic.maxTilt = Number(in);
    const std::uint8_t sag = in.U8();
    if (sag > 1) in.Fail();
    race.realistic.batterySag = sag == 1;
    for (RateCurve& c : race.realistic.rates.axis) {
      const std::uint8_t kind = in.U8();
      if (kind > 1) in.Fail();
      c.kind = kind == 1 ? RateCurve::Kind::Classic : RateCurve::Kind::Actual;
      for (float* v : {&c.centerRate, &c.maxRate, &c.expo, &c.rcRate, &c.superRate, &c.rcExpo}) *v = Number(in);
    }
  }
  if (!in.Ok()) return fail("its flight model is damaged or cut short");
  return race;
}
