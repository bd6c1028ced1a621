#include "pilot/human_hands.h"

#include <algorithm>

namespace {

float Approach(float current, float target, float step) {
  if (current < target) return std::min(current + step, target);
  return std::max(current - step, target);
}

}  // namespace

Controls HumanHands::Move(const Controls& decided, float realSeconds) {
  if (count_ == kCapacity) {
    // Full: the oldest decision is carried out a little early rather than lost.
    target_ = pending_[first_].sticks;
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  pending_[(first_ + count_) % kCapacity] = {now_, decided};
  ++count_;

  // Only what had reached the thumbs when this interval began moves them during it, so no
  // decision acts sooner than the reaction time after it was made (give or take a microsecond, so
  // that frame times adding up to it in floats count as there).
  const double arrived = now_ - static_cast<double>(settings_.reactionSeconds) + 1e-6;
  while (count_ > 0 && pending_[first_].time <= arrived) {
    target_ = pending_[first_].sticks;
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }

  const float dt = std::max(realSeconds, 0.0f);
  // A full travel is 1 for the throttle (0 to 1) and 2 for the sprung axes (-1 to 1).
  const float throttleStep = settings_.fullTravelSeconds > 0 ? dt / settings_.fullTravelSeconds : 1.0f;
  const float axisStep = 2 * throttleStep;
  current_.throttle = Approach(current_.throttle, target_.throttle, throttleStep);
  current_.yaw = Approach(current_.yaw, target_.yaw, axisStep);
  current_.roll = Approach(current_.roll, target_.roll, axisStep);
  current_.pitch = Approach(current_.pitch, target_.pitch, axisStep);
  now_ += dt;
  return current_;
}

void HumanHands::Reset(const Controls& at) {
  current_ = at;
  target_ = at;
  count_ = 0;
  first_ = 0;
}
