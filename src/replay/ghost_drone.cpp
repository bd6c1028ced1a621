#include "replay/ghost_drone.h"

#include "game/main_controller.h"
#include "platform/scene/scene_object.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"

void GhostDrone::OnCreate() { model_ = Object().FindChild("GhostModel"); }

void GhostDrone::OnStart() {
  MainController* hub = MainController::Required("the game controller, for the ghost");
  if (!hub) return;
  MainController& main = *hub;
  main.NewGameIsStart.Join(this, &GhostDrone::Arm);
  main.ChangedGameState.Join(this, [this](bool on) {
    if (!on) {
      race_ = nullptr;
      ghost_.reset();
      Follow();
    }
  });
  optionOn_ = PlayerSettings::Ghost();
  PlayerSettings::ChangeGhost.Join(this, &GhostDrone::OptionChanged);
  started_ = true;
  StartRoutine(FollowEveryFrame());
}

void GhostDrone::OnShow() {
  if (started_) StartRoutine(FollowEveryFrame());
}

bool GhostDrone::Flying() const { return model_ && model_->ShownSelf(); }

void GhostDrone::Arm() {
  const MainController* main = MainController::Instance();
  race_ = main ? main->CurrentRace() : nullptr;
  ghost_ = race_ ? GhostStore::Find(race_->TrackInfoSaveName()) : nullptr;
  Follow();
}

void GhostDrone::OptionChanged(bool shown) {
  optionOn_ = shown;
  Follow();
}

void GhostDrone::Follow() {
  platform::SceneObject* model = model_.Get();
  if (!model) return;
  const CircuitRace* race = race_.Get();
  // Before the timer starts the race reads 0: the ghost waits at its first gate. Past the end of
  // its run it has finished, and goes.
  const bool show = optionOn_ && race && ghost_ && race->MyTimer() <= ghost_->path.Duration();
  if (show) {
    const FlightPath::Pose pose = ghost_->path.At(race->MyTimer());
    model->SetPosition(pose.position);
    model->SetRotation(pose.rotation);
  }
  if (model->ShownSelf() != show) model->SetShown(show);
}

platform::Routine GhostDrone::FollowEveryFrame() {
  for (;;) {
    // After every frame update: the race timer has moved on for this frame.
    co_await platform::EndOfFrame{};
    Follow();
  }
}
