#include "replay/best_run_recorder.h"

#include <cfloat>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/physics/physics_world.h"
#include "platform/io/preferences.h"
#include "replay/ghost_store.h"
#include "world/circuit_race.h"

namespace {

// A run of up to five minutes is kept without growing the path (the race's steady frames
// allocate nothing); a longer one grows it now and then.
constexpr std::size_t kReservedSteps = 5 * 60 * 88;

/// The stored best time, where no time or one that is not positive counts as none.
float StoredBest(const CircuitRace& race) {
  const float best = platform::Preferences::Current().GetFloat(race.TrackInfoSaveName(), FLT_MAX);
  return best > 0 ? best : FLT_MAX;
}

}  // namespace

void BestRunRecorder::OnCreate() {
  // After the physics world's step, so that a step's pose is the one the physics gave it.
  platform::PhysicsWorld::Of(GetScene());
  GetScene().AddStepSystem(*this);
  registered_ = true;
  pending_.reserve(64);
  path_.Reserve(kReservedSteps);
}

void BestRunRecorder::OnStart() {
  MainController* hub = MainController::Required("the game controller, for the best run's recorder");
  if (!hub) return;
  MainController& main = *hub;
  drone_ = main.GetQuadrocopter();
  main.NewGameIsStart.Join(this, &BestRunRecorder::BeginRun);
  main.ChangedGameState.Join(this, [this](bool on) {
    if (!on) state_ = State::Idle;
  });
  StartRoutine(StampEveryFrame());
}

void BestRunRecorder::OnShow() {
  // Hiding ended the routine; the first showing is followed by OnStart, which starts it.
  if (drone_) StartRoutine(StampEveryFrame());
}

void BestRunRecorder::OnDestroy() {
  if (registered_) GetScene().RemoveStepSystem(*this);
  registered_ = false;
}

void BestRunRecorder::BeginRun() {
  const MainController* main = MainController::Instance();
  race_ = main ? main->CurrentRace() : nullptr;
  state_ = race_ ? State::Ready : State::Idle;
  path_.Clear();
  pending_.clear();
  if (!race_) return;
  bestBefore_ = StoredBest(*race_);
}

void BestRunRecorder::Simulate(float) {
  CircuitRace* race = race_.Get();
  Quadrocopter* drone = drone_.Get();
  if (state_ == State::Idle || !race || !drone) return;
  const platform::SceneObject& body = drone->Object();
  if (state_ == State::Ready) {
    // The pass through the first gate has just started the timer: the path's first pose.
    if (race->TimerStopped()) return;
    state_ = State::Recording;
    lastStamp_ = race->MyTimer();
    path_.Add(lastStamp_, body.Position(), body.Rotation());
    return;
  }
  const bool finished = race->Laps() >= CircuitRace::lapsToWin;
  // Frozen (every propeller broken): the timer stands, and so does the path until it runs again.
  if (race->TimerStopped() && !finished) return;
  pending_.push_back({body.Position(), body.Rotation()});
  if (finished) FinishRun();
}

void BestRunRecorder::StampFrame() {
  if (state_ != State::Recording) return;
  const double now = race_ ? race_->MyTimer() : lastStamp_;
  const std::size_t n = pending_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const double time = lastStamp_ + (now - lastStamp_) * static_cast<double>(k + 1) / static_cast<double>(n);
    path_.Add(time, pending_[k].position, pending_[k].rotation);
  }
  pending_.clear();
  lastStamp_ = now;
}

void BestRunRecorder::FinishRun() {
  // The finishing frame adds nothing to the timer: its steps end the path at the race time.
  StampFrame();
  state_ = State::Idle;
  CircuitRace& race = *race_;
  // The race has stored its time already when the run is a new best.
  const float best = StoredBest(race);
  if (best < bestBefore_ && best == race.MyTimer()) {
    GhostStore::Save(race.TrackInfoSaveName(), {path_, race.MyTimer()});
  }
}

platform::Routine BestRunRecorder::StampEveryFrame() {
  for (;;) {
    // After every frame update: the race timer has moved on for this frame.
    co_await platform::EndOfFrame{};
    StampFrame();
  }
}
