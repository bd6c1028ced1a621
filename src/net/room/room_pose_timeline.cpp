#include "net/room/room_pose_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace room {

using platform::Vec3;

void PoseTimeline::Add(const Pose& pose, double now) {
  if (!poses_.empty() && pose.restart != restart_) {
    // A new start: what was before it is of no use.
    poses_.clear();
    restarted_ = true;
  }
  restart_ = pose.restart;
  if (!poses_.empty() && pose.stamp <= poses_.back().stamp) return;  // late or repeated
  poses_.push_back(pose);
  while (poses_.size() > kKept) poses_.pop_front();
  // The quickest pose tells the clocks apart best; the estimate may creep up slowly, should the
  // way become slower for good.
  const double offset = now - pose.stamp;
  if (lastArrival_ < 0 || offset < offset_ + 0.02 * (now - offsetAt_)) {
    offset_ = offset;
    offsetAt_ = now;
  }
  lastArrival_ = now;
}

double PoseTimeline::Silence(double now) const {
  return lastArrival_ < 0 ? std::numeric_limits<double>::infinity() : now - lastArrival_;
}

PoseTimeline::Drawn PoseTimeline::Sample(double now, double dt) {
  Drawn drawn = Follow(now, dt);
  if (poses_.empty()) return drawn;
  if (drawn.snapped || !haveDrawn_) {
    haveDrawn_ = true;
  } else {
    // A late pose can move the point to draw further than the drone flies in a frame (where it
    // flew on along its velocity, it turned): the drawn drone catches up at a little more than
    // its own speed instead of jumping.
    const float allowed = static_cast<float>(kCatchUp * speed_ * dt) + 1e-4f;
    const Vec3 step = drawn.position - drawnPosition_;
    const float length = glm::length(step);
    if (length > allowed) drawn.position = drawnPosition_ + step * (allowed / length);
  }
  drawnPosition_ = drawn.position;
  return drawn;
}

PoseTimeline::Drawn PoseTimeline::Follow(double now, double dt) {
  Drawn drawn;
  if (poses_.empty()) return drawn;
  const double target = now - offset_ - kDelay;
  if (!started_ || restarted_ || std::abs(target - drawStamp_) > 1.0) {
    drawStamp_ = target;
    drawn.snapped = true;
    started_ = true;
    restarted_ = false;
  } else {
    // On with the frame, nudged towards the target by at most a tenth of the frame.
    drawStamp_ += dt + std::clamp(target - (drawStamp_ + dt), -0.1 * dt, 0.1 * dt);
  }
  const double t = drawStamp_;
  if (t <= poses_.front().stamp) {
    drawn.position = poses_.front().position;
    drawn.rotation = poses_.front().rotation;
    return drawn;
  }
  for (std::size_t i = 1; i < poses_.size(); ++i) {
    const Pose& a = poses_[i - 1];
    const Pose& b = poses_[i];
    if (t > b.stamp) continue;
    const auto f = static_cast<float>((t - a.stamp) / (static_cast<double>(b.stamp) - a.stamp));
    drawn.position = glm::mix(a.position, b.position, f);
    speed_ = std::max({glm::length(a.velocity), glm::length(b.velocity),
                       glm::length(b.position - a.position) / (b.stamp - a.stamp)});
    drawn.rotation = glm::slerp(a.rotation, b.rotation, f);
    return drawn;
  }
  const Pose& last = poses_.back();
  speed_ = glm::length(last.velocity);
  const auto ahead = static_cast<float>(std::min(t - last.stamp, kExtrapolateAtMost));
  drawn.position = last.position + last.velocity * ahead;
  drawn.rotation = last.rotation;
  return drawn;
}

}  // namespace room
