// The cost of the realistic flight model against the arcade law, with the ratios printed at the
// end of the run: the control law's call alone (Quadrocopter::Fly, as the input router makes it
// once a step), and a whole game frame of one 0.02 s step of flight (the law, the physics and
// every component's frame work), each in both models, the drone hovering in the same world.
// Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "figure_reporter.h"
#include "content/fixture_place.h"
#include "content/game_scene.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace {

/// A game on the fixture place's first track, one step a frame, the drone flying at its hover
/// throttle in the model asked for.
struct Flight {
  platform::Scene scene;
  MainController* main = nullptr;
  Quadrocopter* drone = nullptr;

  explicit Flight(FlightSettings::Model model) : scene(std::make_unique<platform::FixedFrameClock>(0.02)) {
    platform::Preferences::OpenInMemory();
    FlightSettings::SetFlightModel(model);
    PlayerSettings::SetCurrentFlyMode(FlyMode::ANG);
    main = &content::BuildGameScene(scene, {content::FixturePlace()});
    scene.RunFrame();
    main->SelectedPlace = main->GetFlyPlaces().front();
    main->SelectedTrack = main->SelectedPlace->Tracks.front();
    main->StartNewGame();
    platform::Time::SetScale(1);
    scene.RunFrame();
    drone = main->GetQuadrocopter();
    MyInput::Instance()->JL->SetStikPosition({0.1f, Controls::AxisFromThrottle(drone->HoverThrottle() + 0.05f)});
    scene.RunFrames(200);
  }
  ~Flight() {
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
    FlightSettings::ClearListeners();
  }
};

const char* Name(FlightSettings::Model model) { return FlightSettings::ModelKey(model); }

void ControlLaw(benchmark::State& state, FlightSettings::Model model) {
  Flight flight(model);
  const Controls controls{.yaw = 0.1f, .throttle = flight.drone->HoverThrottle(), .roll = 0.2f, .pitch = -0.1f};
  for (auto _ : state) {
    flight.drone->Fly(controls);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(Name(model)) + ": one call of the law, as a step makes it");
}
BENCHMARK_CAPTURE(ControlLaw, Arcade, FlightSettings::Model::Arcade);
BENCHMARK_CAPTURE(ControlLaw, Realistic, FlightSettings::Model::Realistic);

void GameStep(benchmark::State& state, FlightSettings::Model model) {
  Flight flight(model);
  for (auto _ : state) flight.scene.RunFrame();
  state.SetLabel(std::string(Name(model)) + ": a frame of one 0.02 s step of flight");
}
BENCHMARK_CAPTURE(GameStep, Arcade, FlightSettings::Model::Arcade);
BENCHMARK_CAPTURE(GameStep, Realistic, FlightSettings::Model::Realistic);

/// The console table, and the medians of the figures for the summary.
class SummaryReporter : public FigureReporter {
 public:
  void PrintSummary() {
    std::printf("\nsummary (microseconds)\n");
    Ratio("control law, realistic / arcade", "ControlLaw/Realistic", "ControlLaw/Arcade");
    Ratio("game step of flight, realistic / arcade", "GameStep/Realistic", "GameStep/Arcade");
  }

 private:
  void Ratio(const char* what, const std::string& a, const std::string& b) {
    const double x = Median(a), y = Median(b);
    if (x > 0 && y > 0) std::printf("  %s: %.2f (%.3f / %.3f)\n", what, x / y, x, y);
  }
};

}  // namespace

int main(int argc, char** argv) { return RunWithSummary<SummaryReporter>(argc, argv); }
