#pragma once

#include <chrono>

namespace platform {

/// Tells the frame loop how much real time the frame that is starting has taken. The game uses
/// the steady clock; tests and the script driver inject a fixed step for deterministic frames.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  /// Real seconds since the previous frame (the first call gives the length of a first frame).
  virtual double NextFrameSeconds() = 0;
};

/// Real time from std::chrono::steady_clock.
class SteadyFrameClock : public FrameClock {
 public:
  double NextFrameSeconds() override;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_{};
  bool started_ = false;
};

/// Every frame lasts the same real time (1/60 s unless told otherwise).
class FixedFrameClock : public FrameClock {
 public:
  explicit FixedFrameClock(double seconds = 1.0 / 60.0) : seconds_(seconds) {}
  double NextFrameSeconds() override { return seconds_; }
  void SetFrameSeconds(double seconds) { seconds_ = seconds; }
  double FrameSeconds() const { return seconds_; }

 private:
  double seconds_;
};

}  // namespace platform
