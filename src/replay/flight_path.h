#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/math.h"

class ByteReader;
class ByteWriter;

/// A flown path: the drone's pose at every fixed step of a run, each stamped with the race
/// timer's reading (seconds from the pass through the first gate). Stored quantised, as the
/// differences from one step to the next: about a byte for each coordinate.
class FlightPath {
 public:
  struct Pose {
    platform::Vec3 position{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
  };
  struct Sample {
    double time = 0;
    Pose pose;
  };

  /// Stored positions are rounded to this many parts of a unit (2 mm at worst)...
  static constexpr double kPositionSteps = 256;
  /// ...rotations' components to this many parts of 1 (under 0.01 degrees at worst)...
  static constexpr double kRotationSteps = 8192;
  /// ...and times to microseconds.
  static constexpr double kTimeSteps = 1e6;

  /// Appends a pose; a time before the last one's is taken as the last one's (the timer never
  /// goes back). A pose that is not finite is left out.
  void Add(double time, const platform::Vec3& position, const platform::Quat& rotation);
  /// Keeps the memory: a path filled again reuses it.
  void Clear() { samples_.clear(); }
  void Reserve(std::size_t steps) { samples_.reserve(steps); }

  bool Empty() const { return samples_.empty(); }
  std::size_t Size() const { return samples_.size(); }
  const std::vector<Sample>& Samples() const { return samples_; }
  /// The last sample's time.
  double Duration() const { return samples_.empty() ? 0 : samples_.back().time; }

  /// The pose at timer value `time`: interpolated between the samples on either side of it (for
  /// several samples at one time, the last of them); before the first sample, the first; after
  /// the last, the last. The path must not be empty.
  Pose At(double time) const;

  /// Appends the path, quantised, to `out`.
  void Encode(ByteWriter& out) const;
  /// The path Encode wrote; nothing when the bytes do not make one (the reader is failed then).
  static std::optional<FlightPath> Decode(ByteReader& in);

 private:
  std::vector<Sample> samples_;
};
