/*
 * Passes the test pilot's stick decisions to the game through a virtual transmitter, which exists
 * only between a successful Engage and Disengage; without it Update does nothing.
 */
#include "pilot/autopilot.h"

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/radio_controller_settings.h"
#include "platform/io/game_controllers.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"

Autopilot::Autopilot(TestPilot::Pace pace)
    : pilot_(pace == TestPilot::Pace::Human ? TestPilot::HumanPace() : TestPilot::Tuning{}) {}

Autopilot::~Autopilot() = default;

bool Autopilot::Engage() {
  if (transmitter_) return true;
  auto transmitter = std::make_unique<VirtualTransmitter>();
  // On failure the local transmitter is destroyed and no setting has been touched, so Engage can
  // be tried again.
  if (!transmitter->Attach("Autopilot transmitter")) return false;
  transmitter->StoreMapping();
  // The router loaded the mapping at its creation; load the one just stored.
  RadioControllerSettings::Init();
  platform::GameControllers::Update();
  PlayerSettings::SetCurrentFlyMode(FlyMode::ANG);
  PlayerSettings::SetInputController("Radio");
  transmitter_ = std::move(transmitter);
  return true;
}

void Autopilot::Disengage() { transmitter_.reset(); }

CircuitRace* Autopilot::CurrentRace(const MainController& main) {
  if (!main.GameIsOn()) return nullptr;
  return main.CurrentRace();
}

void Autopilot::Update(const MainController& main, float realSeconds) {
  if (!transmitter_) return;
  const CircuitRace* race = CurrentRace(main);
  Quadrocopter* drone = main.GetQuadrocopter();
  // Joins once per change of drone; joining every frame would pile up listeners on the same event.
  if (drone && drone != watched_.Get()) {
    watched_ = drone;
    drone->Restarting.Join(&lifetime_, [this] { pilot_.TakeOff(); });
  }
  // A take-off requested by a restart only sets the pilot's state, and is flown once this branch
  // calls Fly.
  if (race && drone && race->TargetGate()) {
    transmitter_->Send(pilot_.Fly(*drone, *race, realSeconds));
  } else {
    transmitter_->Send(TestPilot::Sticks{});
  }
}
