// The headless costs of the game, with the ratios that matter printed at the end of the run:
// one game frame of flight (logic plus physics), and one with the drone landed, each against the
// raw Bullet step of the same world; one fixed step of flight alone (frames of two steps against
// frames of one) against the same raw step; the frame with the drone landed in Meadow with its scenery
// laid out 1, 10 and 100 times; a three-lap race flown by the autopilot, in race seconds per
// wall second; start-up to the first menu frame.
// Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "figure_reporter.h"
#include "content/fixture_place.h"
#include "content/game_scene.h"
#include "content/place_builder.h"
#include "content/place_loader.h"
#include "content/scenery_copies.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "pilot/autopilot.h"
#include "platform/io/game_controllers.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/track.h"

#include <btBulletDynamicsCommon.h>

namespace {

const content::PlaceLoadResult& ShippedPlaces() {
  static const content::PlaceLoadResult places = content::LoadPlaces(DRONESIM_ASSET_DIR "/places");
  return places;
}

/// A game on the first track of the first place, one 0.02 s step a frame (or `steps` of them).
/// Flying, the left stick is held at a little yaw and 0.8 throttle from the game's first frame on
/// (the start resets it): the drone climbs to its height ceiling and stays under it. Landed, the
/// stick is left at rest: the drone stands on the ground, in contact with it.
struct Flight {
  enum class Phase { Flying, Landed };
  platform::Scene scene;
  MainController* main = nullptr;

  Flight(std::vector<platform::ObjectTemplate> places, Phase phase, int steps = 1)
      : scene(std::make_unique<platform::FixedFrameClock>(0.02 * steps)) {
    platform::Preferences::OpenInMemory();
    main = &content::BuildGameScene(scene, std::move(places));
    scene.RunFrame();
    main->SelectedPlace = main->GetFlyPlaces().front();
    main->SelectedTrack = main->SelectedPlace->Tracks.front();
    main->StartNewGame();
    platform::Time::SetScale(1);  // a step a frame, so the game's and Bullet's figures cover the same world time
    scene.RunFrame();
    if (phase == Phase::Flying) MyInput::Instance()->JL->SetStikPosition({0.2f, 0.6f});
    scene.RunFrames(phase == Phase::Flying ? 300 : 50);
  }
  ~Flight() {
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
  }
};

void GameFrame(benchmark::State& state, Flight::Phase phase) {
  Flight flight({content::FixturePlace()}, phase);
  for (auto _ : state) flight.scene.RunFrame();
  state.SetLabel("one 0.02 s step plus every component's frame work");
}

/// Frames of two steps: against the frames of one, the difference is one fixed step alone (the
/// input router, the control law, the physics and its bridge), and the rest is the frame's work.
void GameFrameOfTwoSteps(benchmark::State& state) {
  Flight flight({content::FixturePlace()}, Flight::Phase::Flying, 2);
  for (auto _ : state) flight.scene.RunFrame();
  state.SetLabel("two 0.02 s steps plus every component's frame work");
}
BENCHMARK(GameFrameOfTwoSteps)->Name("GameFrame/OfFlightTwoSteps");

void RawBulletStep(benchmark::State& state, Flight::Phase phase) {
  Flight flight({content::FixturePlace()}, phase);
  if (phase == Flight::Phase::Flying) {
    // Bullet alone gives no lift: without gravity and at rest the drone stays in the air as the
    // game keeps it there.
    auto& body = *flight.main->GetQuadrocopter()->Object().Get<platform::RigidBody>();
    body.SetUseGravity(false);
    body.SetVelocity({0, 0, 0});
    body.SetAngularVelocity({0, 0, 0});
  }
  btDiscreteDynamicsWorld& world = platform::PhysicsWorld::Of(flight.scene).BulletWorld();
  for (auto _ : state) world.stepSimulation(0.02f, 0);
}

BENCHMARK_CAPTURE(GameFrame, OfFlight, Flight::Phase::Flying);
BENCHMARK_CAPTURE(RawBulletStep, OfTheSameWorld, Flight::Phase::Flying);
BENCHMARK_CAPTURE(GameFrame, Landed, Flight::Phase::Landed);
BENCHMARK_CAPTURE(RawBulletStep, OfTheSameWorldLanded, Flight::Phase::Landed);

/// The game frame in Meadow alone, its scenery laid out `copies` times round it, with the drone
/// landed on its start pad: in contact with the scenery's shapes, not above them all.
void HeadlessFrameInMeadow(benchmark::State& state) {
  const content::PlaceLoadResult& shipped = ShippedPlaces();
  const content::PlaceData* meadow = nullptr;
  for (const content::PlaceData& place : shipped.places) {
    if (place.name == "Meadow") meadow = &place;
  }
  if (!meadow) {
    state.SkipWithError("no place named Meadow in assets/places");
    return;
  }
  const int copies = static_cast<int>(state.range(0));
  Flight flight({content::PlaceTemplate(content::WithSceneryCopies(*meadow, copies))}, Flight::Phase::Landed);
  for (auto _ : state) flight.scene.RunFrame();
  state.SetLabel(std::to_string(meadow->scenery.size() * static_cast<std::size_t>(copies)) + " scenery primitives");
}
BENCHMARK(HeadlessFrameInMeadow)->ArgName("scenery_copies")->Arg(1)->Arg(10)->Arg(100);

void HeadlessThreeLapRace(benchmark::State& state) {
  platform::GameControllers::Init();
  double raceSeconds = 0, wallSeconds = 0;
  for (auto _ : state) {
    platform::Preferences::OpenInMemory();
    platform::Scene scene(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
    MainController& main = content::BuildGameScene(scene, ShippedPlaces().templates);
    scene.RunFrame();
    FlyPlace* place = main.GetFlyPlaces().front();
    CircuitRace* race = nullptr;
    for (Track* track : place->Tracks) {
      if ((race = dynamic_cast<CircuitRace*>(track))) break;
    }
    Autopilot autopilot;
    autopilot.Engage();
    main.SelectedPlace = place;
    main.SelectedTrack = race;
    main.StartNewGame();
    const auto start = std::chrono::steady_clock::now();
    ScreenController& screens = *main.screenController;
    for (int frame = 0; frame < 60 * 300 && screens.Current() != screens.finish.Get(); ++frame) {
      autopilot.Update(main, platform::Time::UnscaledDelta());
      platform::GameControllers::Update();
      scene.RunFrame();
    }
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    raceSeconds += race->MyTimer();
    autopilot.Disengage();
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
  }
  state.counters["race_seconds_per_wall_second"] = raceSeconds / wallSeconds;
  state.counters["race_seconds"] = raceSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(HeadlessThreeLapRace)->Unit(benchmark::kMillisecond)->Iterations(5);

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

/// The console table, and the figures it holds kept by benchmark for the summary: the median of
/// the repetitions when there are several (--benchmark_repetitions).
class SummaryReporter : public FigureReporter {
 public:
  void PrintSummary() {
    std::printf("\nsummary (microseconds)\n");
    const double frame = Median("GameFrame/OfFlight");
    const double raw = Median("RawBulletStep/OfTheSameWorld");
    if (frame > 0 && raw > 0) {
      std::printf("  step ratio, game frame of flight / raw Bullet step: %.2f (%.2f / %.2f)\n", frame / raw, frame, raw);
    }
    const double twoSteps = Median("GameFrame/OfFlightTwoSteps");
    if (frame > 0 && twoSteps > frame && raw > 0) {
      const double step = twoSteps - frame;
      std::printf("  fixed step of flight alone (two-step frame - one-step frame) / raw Bullet step: %.2f (%.2f / %.2f); "
                  "the frame's own work %.2f\n",
                  step / raw, step, raw, frame - step);
    }
    const double landed = Median("GameFrame/Landed");
    const double rawLanded = Median("RawBulletStep/OfTheSameWorldLanded");
    if (landed > 0 && rawLanded > 0) {
      std::printf("  step ratio landed, game frame / raw Bullet step: %.2f (%.2f / %.2f)\n", landed / rawLanded, landed,
                  rawLanded);
    }
    const double one = Median("HeadlessFrameInMeadow/scenery_copies:1");
    const double ten = Median("HeadlessFrameInMeadow/scenery_copies:10");
    const double hundred = Median("HeadlessFrameInMeadow/scenery_copies:100");
    if (one > 0 && ten > 0 && hundred > 0) {
      std::printf("  headless frame in Meadow, scenery 1x / 10x / 100x: %.2f / %.2f / %.2f; 10x = %.2fx, 100x = %.2fx of 1x\n",
                  one, ten, hundred, ten / one, hundred / one);
    }
    const double race = Median("HeadlessThreeLapRace race_seconds_per_wall_second");
    if (race > 0) std::printf("  headless three-lap race: %.0f race seconds per wall second\n", race);
  }
};

}  // namespace

int main(int argc, char** argv) { return RunWithSummary<SummaryReporter>(argc, argv); }
