// One game frame of flight (logic plus physics) against the raw Bullet step of the same world,
// and start-up to the first menu frame. Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>

#include "content/fixture_place.h"
#include "content/game_scene.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/physics_world.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "settings/player_settings.h"
#include "world/fly_place.h"
#include "world/track.h"

#include <btBulletDynamicsCommon.h>

namespace {

struct Flight {
  platform::Scene scene{std::make_unique<platform::FixedFrameClock>(0.02)};
  MainController* main = nullptr;

  Flight() {
    platform::Preferences::OpenInMemory();
    main = &content::BuildGameScene(scene, {content::FixturePlace()});
    scene.RunFrame();
    main->SelectedPlace = main->GetFlyPlaces().front();
    main->SelectedTrack = main->SelectedPlace->Tracks.front();
    main->StartNewGame();
    platform::Time::SetScale(1);  // one step a frame, so both figures cover the same world time
    MyInput::Instance()->JL->SetStikPosition({0.2f, 0.5f});
    scene.RunFrames(50);
  }
  ~Flight() {
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
  }
};

void GameFrameOfFlight(benchmark::State& state) {
  Flight flight;
  for (auto _ : state) flight.scene.RunFrame();
  state.SetLabel("one 0.02 s step plus every component's frame work");
}
BENCHMARK(GameFrameOfFlight);

void RawBulletStepOfTheSameWorld(benchmark::State& state) {
  Flight flight;
  btDiscreteDynamicsWorld& world = platform::PhysicsWorld::Of(flight.scene).BulletWorld();
  for (auto _ : state) world.stepSimulation(0.02f, 0);
}
BENCHMARK(RawBulletStepOfTheSameWorld);

void StartUpToFirstMenuFrame(benchmark::State& state) {
  for (auto _ : state) {
    {
      platform::Preferences::OpenInMemory();
      platform::Scene scene(std::make_unique<platform::FixedFrameClock>(1.0 / 60));
      content::BuildGameScene(scene, {content::FixturePlace()});
      scene.RunFrame();
      platform::RoutineScheduler::Main().StopAll();
      PlayerSettings::ClearListeners();
    }
  }
}
BENCHMARK(StartUpToFirstMenuFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
