#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/ref.h"
#include "world/medal.h"
#include "world/track.h"

class Gate;

/// A timed race of three laps through gates in a fixed order, with the best time kept per track.
class CircuitRace : public Track {
 public:
  static constexpr std::int32_t lapsToWin = 3;
  static constexpr float maxTrackTimeSec = 1800;

  /// The gates in the order they must be passed (scene set-up); at least one.
  std::vector<platform::Ref<Gate>> gates;

  /// The race's medal times (scene set-up); none for a race that awards no medals.
  std::optional<MedalTimes> medalTimes;

  Gate* TargetGate() const { return targetGate_.Get(); }
  std::int32_t Counter() const { return counter_; }
  std::int32_t Laps() const { return laps_; }
  float MyTimer() const { return timer_; }
  bool TimerStopped() const { return stopTimer_; }

  /// The time of each lap completed in this race, in seconds of the race clock (real time, as
  /// the timer), in the order flown. They add up to the race time.
  const std::vector<double>& LapTimes() const { return lapTimes_; }
  /// For every pass counted in this race, in the order flown, the race time since the pass
  /// before it; the first, which starts the timer, is 0. They add up to the race time.
  const std::vector<double>& GateSplits() const { return gateSplits_; }
  /// The race time since the current lap began (since the first gate on the first lap).
  double CurrentLapTime() const { return elapsed_ - lapStart_; }
  /// The finish panel's lines, written when the race is completed: one per lap ("Lap 2  00:14:30"),
  /// the first marked as the opening lap ("Lap 1  00:11:73  opening": from the first gate, a leg
  /// short of the others), the fastest full lap marked "best", then the run against the best time
  /// kept before it ("to best  -00:01:20"), when there was one. Empty until the race is completed.
  const std::string& LapReport() const { return lapReport_; }
  /// The medal of the run just completed; None before the race is completed, and for a race
  /// without medal times.
  Medal LastMedal() const { return lastMedal_; }
  /// The finish panel's medal line, written when the race is completed: the medal won and the
  /// time to the next one ("Silver medal  +00:01:35 to gold"), or the time to bronze
  /// ("No medal  +00:04:02 to bronze"). Empty for a race without medal times.
  const std::string& MedalReport() const { return medalReport_; }
  /// The medal the stored best time earns: the best medal won on this track.
  Medal BestMedal() const;
  /// Key of the track's best lap in the preference store: the best-time key with "_lap" appended.
  /// The best lap is the fastest full lap (the last gate round to the last gate); the opening lap
  /// never counts.
  std::string BestLapSaveName() const { return TrackInfoSaveName() + "_lap"; }
  /// Marks a store whose best laps are all full laps.
  static constexpr const char* kFullLapBestsKey = "BestLapsAreFullLaps";
  /// Once per store (at start-up): drops every best lap kept before best laps were full laps, and
  /// logs how many.
  static void DropOpeningLapBests();

  using Track::AsRace;
  CircuitRace* AsRace() override { return this; }
  RaceFinish FinishReport() const override { return {FinishMessage(), lapReport_, lapTimes_, medalReport_, lastMedal_}; }

  const std::string& TrackName() const override;
  const std::string& TrackDescription() const override;
  const std::string& TrackInfo() const override;

  void Initialization() override;
  void StartThisTrack() override;

  /// Minutes, seconds and hundredths as "mm:ss:hh" (truncated, never rounded up). Builds the
  /// text from prepared two-digit strings; the result fits the string's inline buffer, so
  /// nothing is allocated.
  std::string TimerValueToString(float seconds) const;
  /// The difference `seconds` - `reference` of two times as the timer shows them, with its sign:
  /// "-00:01:20" or "+00:00:35" (equal times read "+00:00:00").
  std::string TimerDifferenceToString(float seconds, float reference) const;
  /// A time as the timer shows it, in whole hundredths (truncated, as the text is).
  static int Hundredths(float seconds);
  /// "mm:ss:hh" of a number of hundredths, 0 to 599999.
  std::string HundredthsToString(int hundredths) const;

  /// Moves the target to gate v, counting a lap (and completing the race) past the last gate.
  void SetCounter(std::int32_t v);
  /// Sets the race time (clamped to the limit) and its text.
  void SetMyTimer(float v);

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  std::string GetBestFinishTime() const;
  /// The stored float under `key` when it is a time (above 0), else nothing.
  static std::optional<float> StoredTime(const std::string& key);
  /// The index of the fastest full lap (never the opening lap) that took any time; nothing before
  /// one is completed.
  std::optional<std::size_t> FastestLap() const;
  /// Keeps the run's fastest lap when it beats the stored one.
  void StoreBestLap();
  void WriteLapReport(std::optional<float> bestBefore);
  void WriteMedalReport();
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
  // The race clock's reading when the current lap began.
  double lapStart_ = 0;
  std::vector<double> lapTimes_;
  std::vector<double> gateSplits_;
  // The race clock's reading at the last counted pass.
  double lastPass_ = 0;
  std::string lapReport_;
  Medal lastMedal_ = Medal::None;
  std::string medalReport_;
  mutable std::string name_, description_, info_;
};
