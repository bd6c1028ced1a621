#include "replay/flight_path.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "replay/byte_reader.h"
#include "replay/byte_writer.h"

using platform::Quat;
using platform::Vec3;

namespace {

// Far beyond any place or race: a value past them is no path the game made.
constexpr double kMaxCoordinate = 1e6;
constexpr double kMaxSeconds = 24 * 3600;
constexpr std::uint64_t kMaxSamples = 20'000'000;

std::int64_t Quantise(double value, double steps) { return std::llround(value * steps); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::array<std::int64_t, 3> QuantisedPosition(const Vec3& p) {
  return {Quantise(p.x, FlightPath::kPositionSteps), Quantise(p.y, FlightPath::kPositionSteps),
          Quantise(p.z, FlightPath::kPositionSteps)};
}

std::array<std::int64_t, 4> QuantisedRotation(const Quat& q) {
  return {Quantise(q.x, FlightPath::kRotationSteps), Quantise(q.y, FlightPath::kRotationSteps),
          Quantise(q.z, FlightPath::kRotationSteps), Quantise(q.w, FlightPath::kRotationSteps)};
}

}  // namespace

void FlightPath::Add(double time, const Vec3& position, const Quat& rotation) {
  const float length = glm::length(rotation);
  if (!std::isfinite(time) || !Finite(position) || !(length > 0.5f) || !std::isfinite(length)) return;
  Quat q = rotation / length;
  // q and -q are one rotation: the one nearer the last keeps the stored differences small and
  // the interpolation on the short way round.
  if (!samples_.empty() && glm::dot(q, samples_.back().pose.rotation) < 0) q = -q;
  if (!samples_.empty()) time = std::max(time, samples_.back().time);
  samples_.push_back({time, {position, q}});
}

FlightPath::Pose FlightPath::At(double time) const {
  // The first sample later than `time`; the one before it is the last at or before `time`.
  const auto later = std::upper_bound(samples_.begin(), samples_.end(), time,
                                      [](double t, const Sample& s) { return t < s.time; });
  if (later == samples_.begin()) return samples_.front().pose;
  if (later == samples_.end()) return samples_.back().pose;
  const Sample& a = *(later - 1);
  const Sample& b = *later;
  const float f = static_cast<float>((time - a.time) / (b.time - a.time));
  return {glm::mix(a.pose.position, b.pose.position, f), glm::slerp(a.pose.rotation, b.pose.rotation, f)};
}

void FlightPath::Encode(ByteWriter& out) const {
  out.VarU(samples_.size());
  std::int64_t lastTime = 0;
  std::array<std::int64_t, 3> lastPosition{};
  std::array<std::int64_t, 4> lastRotation{};
  for (const Sample& s : samples_) {
    const std::int64_t t = Quantise(s.time, kTimeSteps);
    out.VarU(static_cast<std::uint64_t>(std::max<std::int64_t>(t - lastTime, 0)));
    lastTime = std::max(t, lastTime);
    const auto p = QuantisedPosition(s.pose.position);
    for (int i = 0; i < 3; ++i) out.VarS(p[i] - lastPosition[i]);
    lastPosition = p;
    const auto q = QuantisedRotation(s.pose.rotation);
    for (int i = 0; i < 4; ++i) out.VarS(q[i] - lastRotation[i]);
    lastRotation = q;
  }
}

std::optional<FlightPath> FlightPath::Decode(ByteReader& in) {
  const std::uint64_t count = in.VarU();
  // Each sample takes at least 8 bytes: a count beyond what is left is a damaged file, and must
  // not reserve memory for it.
  if (!in.Ok() || count > kMaxSamples || count > in.Remaining() / 8) {
    in.Fail();
    return std::nullopt;
  }
  FlightPath path;
  path.samples_.reserve(static_cast<std::size_t>(count));
  std::int64_t time = 0;
  std::array<std::int64_t, 3> position{};
  std::array<std::int64_t, 4> rotation{};
  constexpr auto kMaxPosition = static_cast<std::int64_t>(kMaxCoordinate * kPositionSteps);
  constexpr auto kMaxRotation = static_cast<std::int64_t>(2 * kRotationSteps);
  constexpr auto kMaxTime = static_cast<std::int64_t>(kMaxSeconds * kTimeSteps);
  // Each difference is checked before it is added: a damaged one may be any 64-bit number.
  auto step = [&in](std::int64_t& value, std::int64_t difference, std::int64_t limit) {
    if (difference > 2 * limit || difference < -2 * limit) {
      in.Fail();
      return;
    }
    value += difference;
    if (value > limit || value < -limit) in.Fail();
  };
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::uint64_t dt = in.VarU();
    if (dt > static_cast<std::uint64_t>(kMaxTime)) in.Fail();
    if (in.Ok()) step(time, static_cast<std::int64_t>(dt), kMaxTime);
    for (auto& c : position) step(c, in.Ok() ? in.VarS() : 0, kMaxPosition);
    for (auto& c : rotation) step(c, in.Ok() ? in.VarS() : 0, kMaxRotation);
    if (!in.Ok()) return std::nullopt;
    const Vec3 p(static_cast<float>(position[0] / kPositionSteps), static_cast<float>(position[1] / kPositionSteps),
                 static_cast<float>(position[2] / kPositionSteps));
    const Quat q(static_cast<float>(rotation[3] / kRotationSteps), static_cast<float>(rotation[0] / kRotationSteps),
                 static_cast<float>(rotation[1] / kRotationSteps), static_cast<float>(rotation[2] / kRotationSteps));
    const float length = glm::length(q);
    if (!(length > 0.5f && length < 1.5f)) {
      in.Fail();
      return std::nullopt;
    }
    path.samples_.push_back({static_cast<double>(time) / kTimeSteps, {p, q / length}});
  }
  return path;
}
