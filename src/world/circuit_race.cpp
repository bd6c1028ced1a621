#include "world/circuit_race.h"

#include <cfloat>
#include <cmath>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/time.h"
#include "world/gate.h"

const std::string& CircuitRace::TrackName() const {
  name_ = "Circuit race " + trackNumber;
  return name_;
}

const std::string& CircuitRace::TrackDescription() const {
  description_ = "You need to fly " + std::to_string(lapsToWin) + " laps through all the gates";
  return description_;
}

const std::string& CircuitRace::TrackInfo() const {
  info_ = "best time:\n" + GetBestFinishTime();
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
  Main()->GetQuadrocopter()->GetPropHealth()->PropsIsDestroyed.Join(this, [this] { stopTimer_ = true; });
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
  gates[counter_]->GateIsPassed.Join(this, &CircuitRace::WaitHitInGate);
  SetRaceInfoFromLaps();
}

void CircuitRace::WaitHitInGate() {
  gates[counter_]->GateIsPassed.Leave(this, &CircuitRace::WaitHitInGate);
  stopTimer_ = false;
  SetCounter(counter_ + 1);
  gates[counter_]->GateIsPassed.Join(this, &CircuitRace::WaitHitInGate);
}

void CircuitRace::SetCounter(std::int32_t v) {
  if (v < static_cast<std::int32_t>(gates.size())) {
    counter_ = v;
  } else {
    counter_ = 0;
    ++laps_;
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

std::string CircuitRace::TimerValueToString(float v) const {
  // The prepared texts cover 99:59:99; a stored time from elsewhere must not index past them.
  v = std::clamp(v, 0.0f, 5999.99f);
  const int s = static_cast<int>(v);
  const int minutes = s / 60;
  const int seconds = s - 60 * minutes;
  const int hundredths = static_cast<int>(std::fmod(v, 1.0f) * 100.0f);
  std::string text;
  text.reserve(8);
  text += numbers_[minutes];
  text += dot;
  text += numbers_[seconds];
  text += dot;
  text += numbers_[hundredths];
  return text;
}

std::string CircuitRace::GetBestFinishTime() const {
  const float best = platform::Preferences::Current().GetFloat(TrackInfoSaveName(), 0);
  return best > 0 ? TimerValueToString(best) : "--:--:--";
}

void CircuitRace::TrackCompletedHandler() {
  stopTimer_ = true;
  std::string message = "Your time:\n" + TimerValueToString(timer_);
  float best = platform::Preferences::Current().GetFloat(TrackInfoSaveName(), FLT_MAX);
  // A stored time that is not positive shows as no best time, so it must not block every later
  // record either: it counts as none.
  if (!(best > 0)) best = FLT_MAX;
  if (timer_ < best) {
    platform::Preferences::Current().SetFloat(TrackInfoSaveName(), timer_);
    message += "\nThis is a new record!!!";
  }
  SetFinishMessage(message);
  Main()->TrackCompleted();
  platform::Analytics::LogEvent("track_CircuitRaceFinish", "", 0);
}
