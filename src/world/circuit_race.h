#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ref.h"
#include "world/track.h"

class Gate;

/// A timed race of three laps through gates in a fixed order, with the best time kept per track.
class CircuitRace : public Track {
 public:
  static constexpr std::int32_t lapsToWin = 3;
  static constexpr float maxTrackTimeSec = 1800;

  /// The gates in the order they must be passed (scene set-up); at least one.
  std::vector<platform::Ref<Gate>> gates;

  Gate* TargetGate() const { return targetGate_.Get(); }
  std::int32_t Counter() const { return counter_; }
  std::int32_t Laps() const { return laps_; }
  float MyTimer() const { return timer_; }
  bool TimerStopped() const { return stopTimer_; }

  const std::string& TrackName() const override;
  const std::string& TrackDescription() const override;
  const std::string& TrackInfo() const override;

  void Initialization() override;
  void StartThisTrack() override;

  /// Minutes, seconds and hundredths as "mm:ss:hh" (truncated, never rounded up). Builds the
  /// text from prepared two-digit strings; the result fits the string's inline buffer, so
  /// nothing is allocated.
  std::string TimerValueToString(float seconds) const;

  /// Moves the target to gate v, counting a lap (and completing the race) past the last gate.
  void SetCounter(std::int32_t v);
  /// Sets the race time (clamped to the limit) and its text.
  void SetMyTimer(float v);

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  std::string GetBestFinishTime() const;
  void ResetTrackData();
  void WaitHitInGate();
  void TrackCompletedHandler();
  void SetRaceInfoFromLaps();
  /// SetMyTimer's work on the exact sum.
  void SetElapsed(double v);

  std::array<std::string, 100> numbers_;
  static constexpr const char* dot = ":";
  platform::Ref<Gate> targetGate_;
  std::int32_t counter_ = 0;
  std::int32_t laps_ = 0;
  float timer_ = 0;
  // The race time as it is counted: frame times summed in float drift (1.83 s too much after
  // 27 minutes of 1/60 s frames), so they are summed here and timer_ is its float reading.
  double elapsed_ = 0;
  bool stopTimer_ = true;
  mutable std::string name_, description_, info_;
};
