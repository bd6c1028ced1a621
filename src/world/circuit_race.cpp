#include "world/circuit_race.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "platform/core/check.h"
#include "game/main_controller.h"
#include "platform/io/analytics.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/scene/time.h"
#include "world/gate.h"

const std::string& CircuitRace::TrackName() const {
  name_ = ownName.empty() ? "Circuit race " + trackNumber : ownName;
  return name_;
}

const std::string& CircuitRace::TrackDescription() const {
  description_ = "You need to fly " + std::to_string(lapsToWin) + " laps through all the gates";
  if (!ownName.empty()) description_ += " (your own track)";
  return description_;
}

const std::string& CircuitRace::TrackInfo() const {
  info_ = "best time:\n" + GetBestFinishTime();
  if (const std::optional<float> lap = StoredTime(BestLapSaveName())) {
    info_ += "\nbest lap:\n";
    info_ += TimerValueToString(*lap);
  }
  return info_;
}

void CircuitRace::Initialization() {
  Track::Initialization();
  for (int i = 0; i < 100; ++i) {
    numbers_[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  }
}

void CircuitRace::OnStart() {
  Finish.Join(this, &CircuitRace::TrackCompletedHandler);
  const MainController* main = Main();
  Quadrocopter* drone = main ? main->GetQuadrocopter() : nullptr;
  // Without it a race would go on timing a drone whose propellers are all broken.
  if (DRONESIM_CHECK(drone && drone->GetPropHealth(), "the drone and its propeller health, for the circuit race"))
    drone->GetPropHealth()->PropsIsDestroyed.Join(this, [this] { stopTimer_ = true; });
}

void CircuitRace::StartThisTrack() {
  ShowTrackElements();
  ResetTrackData();
}

void CircuitRace::ResetTrackData() {
  // Place files cannot make such a race; one set up in code would index an empty table.
  if (gates.empty()) {
    platform::Log::Error("circuit race \"{}\" has no gates: it cannot be run", TrackName());
    return;
  }
  if (Gate* last = gates[counter_].Get()) last->GateIsPassed.Leave(this, &CircuitRace::WaitHitInGate);
  SetCounter(0);
  laps_ = 0;
  SetMyTimer(0);
  stopTimer_ = true;
  lapStart_ = 0;
  lastPass_ = 0;
  lapTimes_.clear();
  gateSplits_.clear();
  // Room for a whole race, so a pass in flight never has to grow them.
  lapTimes_.reserve(lapsToWin);
  gateSplits_.reserve(gates.size() * lapsToWin);
  lapReport_.clear();
  lastMedal_ = Medal::None;
  medalReport_.clear();
  gates[counter_]->GateIsPassed.Join(this, &CircuitRace::WaitHitInGate);
  SetRaceInfoFromLaps();
}

void CircuitRace::WaitHitInGate() {
  gates[counter_]->GateIsPassed.Leave(this, &CircuitRace::WaitHitInGate);
  stopTimer_ = false;
  // Passes come in the physics step, before this frame's time is added: the race time now is
  // the one the timer shows, so the splits and laps add up to it exactly.
  gateSplits_.push_back(elapsed_ - lastPass_);
  lastPass_ = elapsed_;
  SetCounter(counter_ + 1);
  gates[counter_]->GateIsPassed.Join(this, &CircuitRace::WaitHitInGate);
}

void CircuitRace::SetCounter(std::int32_t v) {
  if (v < static_cast<std::int32_t>(gates.size())) {
    counter_ = v;
  } else {
    counter_ = 0;
    ++laps_;
    lapTimes_.push_back(elapsed_ - lapStart_);
    lapStart_ = elapsed_;
    if (laps_ >= lapsToWin) Finish.Raise();
  }
  targetGate_ = gates[counter_];
  SetRaceInfoFromLaps();
}

void CircuitRace::SetRaceInfoFromLaps() {
  SetRaceInfo(std::to_string(laps_) + "/" + std::to_string(lapsToWin));
}

void CircuitRace::OnFrame() {
  if (stopTimer_ || platform::Time::Scale() == 0) return;
  // Real time: the race clock does not depend on the screens' time scale.
  SetElapsed(elapsed_ + platform::Time::UnscaledDelta());
}

void CircuitRace::SetMyTimer(float v) { SetElapsed(v); }

void CircuitRace::SetElapsed(double v) {
  if (v >= maxTrackTimeSec) Lose.Raise();
  elapsed_ = std::clamp(v, 0.0, static_cast<double>(maxTrackTimeSec));
  timer_ = static_cast<float>(elapsed_);
  TimerText() = TimerValueToString(timer_);
}

int CircuitRace::Hundredths(float v) {
  // The prepared texts cover 99:59:99; a stored time from elsewhere must not index past them.
  v = std::clamp(v, 0.0f, 5999.99f);
  const int s = static_cast<int>(v);
  return s * 100 + static_cast<int>(std::fmod(v, 1.0f) * 100.0f);
}

std::string CircuitRace::HundredthsToString(int hundredths) const {
  std::string text;
  text.reserve(8);
  text += numbers_[hundredths / 6000];
  text += dot;
  text += numbers_[hundredths / 100 % 60];
  text += dot;
  text += numbers_[hundredths % 100];
  return text;
}

std::string CircuitRace::TimerValueToString(float v) const { return HundredthsToString(Hundredths(v)); }

std::string CircuitRace::TimerDifferenceToString(float seconds, float reference) const {
  // Of the times as shown, so the difference reads as the two texts differ.
  const int difference = Hundredths(seconds) - Hundredths(reference);
  std::string text(1, difference < 0 ? '-' : '+');
  text += HundredthsToString(std::abs(difference));
  return text;
}

std::optional<float> CircuitRace::StoredTime(const std::string& key) {
  const float stored = platform::Preferences::Current().GetFloat(key, 0);
  if (stored > 0) return stored;
  return std::nullopt;
}

std::string CircuitRace::GetBestFinishTime() const {
  const std::optional<float> best = StoredTime(TrackInfoSaveName());
  return best ? TimerValueToString(*best) : "--:--:--";
}

void CircuitRace::TrackCompletedHandler() {
  stopTimer_ = true;
  std::string message = "Your time:\n" + TimerValueToString(timer_);
  // A stored time that is not positive shows as no best time, so it must not block every later
  // record either: it counts as none.
  const std::optional<float> best = StoredTime(TrackInfoSaveName());
  if (practice) {
    message += "\nTest flight: no best time kept";
  } else if (timer_ < best.value_or(FLT_MAX)) {
    platform::Preferences::Current().SetFloat(TrackInfoSaveName(), timer_);
    message += "\nThis is a new record!!!";
  }
  SetFinishMessage(message);
  WriteLapReport(best);
  WriteMedalReport();
  StoreBestLap();
  Main()->TrackCompleted();
  platform::Analytics::LogEvent("track_CircuitRaceFinish", "", 0);
}

std::optional<std::size_t> CircuitRace::FastestLap() const {
  // Full laps only, from the last gate round to it again: the opening lap starts at the first
  // gate, a leg short of every other, and would always be the fastest. A lap of no time is no
  // lap flown either.
  std::optional<std::size_t> fastest;
  for (std::size_t i = 1; i < lapTimes_.size(); ++i) {
    if (lapTimes_[i] > 0 && (!fastest || lapTimes_[i] < lapTimes_[*fastest])) fastest = i;
  }
  return fastest;
}

void CircuitRace::DropOpeningLapBests() {
  platform::Preferences& store = platform::Preferences::Current();
  if (store.GetInt(kFullLapBestsKey, 0) == 1) return;
  // Best laps kept before they were full laps were mostly opening laps, which no full lap can
  // beat, and nothing tells the two apart: they all go, once.
  std::size_t dropped = 0;
  {
    platform::Preferences::Batch batch(store);
    for (const auto& [key, value] : store.Entries()) {
      const bool bestLap = key.ends_with("_lap") && key.find("_Circuit race ") != std::string::npos;
      if (!bestLap) continue;
      store.DeleteKey(key);
      ++dropped;
    }
    store.SetInt(kFullLapBestsKey, 1);
  }
  if (dropped > 0) {
    platform::Log::Info(
        "best laps: dropped {} kept before only full laps counted (an opening lap, a leg short, cannot be told from "
        "a full one); the next races keep new ones",
        dropped);
  }
}

void CircuitRace::StoreBestLap() {
  const std::optional<std::size_t> fastest = FastestLap();
  if (!fastest || practice) return;
  const float lap = static_cast<float>(lapTimes_[*fastest]);
  if (lap < StoredTime(BestLapSaveName()).value_or(FLT_MAX)) {
    platform::Preferences::Current().SetFloat(BestLapSaveName(), lap);
  }
}

void CircuitRace::WriteLapReport(std::optional<float> bestBefore) {
  lapReport_.clear();
  const std::optional<std::size_t> fastest = FastestLap();
  // Marked only against another full lap.
  const bool markFastest = lapTimes_.size() > 2;
  for (std::size_t i = 0; i < lapTimes_.size(); ++i) {
    if (i > 0) lapReport_ += '\n';
    lapReport_ += "Lap ";
    lapReport_ += std::to_string(i + 1);
    lapReport_ += "  ";
    lapReport_ += TimerValueToString(static_cast<float>(lapTimes_[i]));
    if (i == 0) {
      lapReport_ += "  opening";
    } else if (i == fastest && markFastest) {
      lapReport_ += "  best";
    }
  }
  if (bestBefore) {
    lapReport_ += "\nto best  ";
    lapReport_ += TimerDifferenceToString(timer_, *bestBefore);
  }
}

Medal CircuitRace::BestMedal() const {
  const std::optional<float> best = StoredTime(TrackInfoSaveName());
  return medalTimes && best ? medalTimes->For(*best) : Medal::None;
}

void CircuitRace::WriteMedalReport() {
  medalReport_.clear();
  if (!medalTimes) return;
  lastMedal_ = medalTimes->For(timer_);
  switch (lastMedal_) {
    case Medal::Gold: medalReport_ = "Gold medal"; break;
    case Medal::Silver: medalReport_ = "Silver medal"; break;
    case Medal::Bronze: medalReport_ = "Bronze medal"; break;
    case Medal::None: medalReport_ = "No medal"; break;
  }
  if (const std::optional<Medal> next = MedalTimes::Next(lastMedal_)) {
    medalReport_ += "  ";
    medalReport_ += TimerDifferenceToString(timer_, medalTimes->TimeOf(*next));
    medalReport_ += " to ";
    medalReport_ += MedalWord(*next);
  }
}
