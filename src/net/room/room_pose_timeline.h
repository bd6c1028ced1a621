#pragma once

#include <cstdint>
#include <deque>

#include "net/room/room_protocol.h"
#include "platform/core/math.h"

namespace room {

/// Another pilot's drone as it is drawn: the poses it sent, shown about 100 ms late and
/// interpolated between, extrapolated briefly when the next is late, and held after that. The
/// drawn time moves on with the frames and is only nudged towards the senders' clock, so a late
/// or lost pose never makes the drone jump; a restart of its race does.
class PoseTimeline {
 public:
  /// How far behind the newest pose the drone is drawn, in seconds.
  static constexpr double kDelay = 0.1;
  /// How long past its last pose a drone flies on along its velocity.
  static constexpr double kExtrapolateAtMost = 0.25;
  static constexpr std::size_t kKept = 32;
  /// After a late pose the drawn drone catches up at most this much faster than it flies.
  static constexpr double kCatchUp = 1.25;

  struct Drawn {
    platform::Vec3 position{0, 0, 0};
    platform::Quat rotation{1, 0, 0, 0};
    /// The drone jumped on purpose this time (its first pose, or a restart).
    bool snapped = false;
  };

  /// A pose as it arrived, at `now` seconds of this game's clock.
  void Add(const Pose& pose, double now);
  /// Whether any pose has arrived.
  bool Empty() const { return poses_.empty(); }
  /// Where to draw the drone at `now`, `dt` seconds after the last call: never further from the
  /// last place drawn than kCatchUp times its speed allows over `dt`, except when it snaps.
  Drawn Sample(double now, double dt);
  /// Seconds since the newest pose arrived (infinite before the first).
  double Silence(double now) const;

 private:
  /// The point on the poses' path to draw now, before the catch-up limit.
  Drawn Follow(double now, double dt);

  std::deque<Pose> poses_;
  platform::Vec3 drawnPosition_{0, 0, 0};
  bool haveDrawn_ = false;
  double speed_ = 0;  // of the drone where it is drawn, units per second
  double offset_ = 0;  // this game's clock less the sender's, for the quickest pose
  double offsetAt_ = 0;
  double drawStamp_ = 0;  // the sender's time being drawn
  double lastArrival_ = -1;
  bool started_ = false;
  bool restarted_ = false;
  std::uint8_t restart_ = 0;
};

}  // namespace room
