/*
 * Flies one race from menu to finish screen in a single blocking call. RunAutopilotDemo selects
 * the first track that AsRace() accepts, engages the autopilot, starts the game and then turns the
 * loop itself, writing progress whenever the gate or lap changes. A missing race, an autopilot
 * that does not engage and a race past the time limit each return 1.
 */
#include "app/autopilot_demo.h"

#include <string>

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/autopilot.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"

namespace app {

namespace {

// A race the pilot has not finished in this much game time is not going to end.
constexpr double kGiveUpRealSeconds = 600;

}  // namespace

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

int RunAutopilotDemo(platform::Scene& scene, MainController& main, std::FILE* out) {
  scene.RunFrame();  // the main menu
  CircuitRace* race = nullptr;
  for (FlyPlace* place : main.GetFlyPlaces()) {
    for (Track* track : place->Tracks) {
      race = track->AsRace();
      if (race) {
        main.SelectedPlace = place;
        break;
      }
    }
    if (race) break;
  }
  if (!race) {
    std::fprintf(out, "No circuit race in the places: nothing for the autopilot to fly.\n");
    return 1;
  }
  Autopilot autopilot;
  if (!autopilot.Engage()) {
    std::fprintf(out, "The autopilot could not plug in its virtual transmitter.\n");
    return 1;
  }
  main.SelectedTrack = race;
  std::fprintf(out, "Autopilot: flying %s at %s (%zu gates, %d laps)\n", race->TrackName().c_str(),
               main.SelectedPlace->placeName.c_str(), race->gates.size(), CircuitRace::lapsToWin);
  main.StartNewGame();

  const double start = platform::Time::RealTime();
  int lastGate = -1, lastLap = -1;
  ScreenController& screens = *main.screenController;
  while (platform::Time::RealTime() - start < kGiveUpRealSeconds) {
    // Order matters: the autopilot sets its sticks, the controllers are read, and then the frame
    // flies on that input rather than on the previous turn's.
    autopilot.Update(main, platform::Time::UnscaledDelta());
    platform::GameControllers::Update();
    scene.RunFrame();
    // Looked at before the progress line, so the turn that finishes the race prints the report and
    // not one more gate.
    if (screens.Current() == screens.finish.Get()) {
      std::fprintf(out, "Finished: %s\n", OneLine(race->FinishMessage()).c_str());
      std::fprintf(out, "Best time kept under \"%s\"\n", race->TrackInfoSaveName().c_str());
      return 0;
    }
    if (race->Counter() != lastGate || race->Laps() != lastLap) {
      lastGate = race->Counter();
      lastLap = race->Laps();
      // The count is printed one higher: a Counter() of 0 in a race of 6 gates shows as 1/6.
      std::fprintf(out, "  next gate %d/%zu, lap %s, time %s\n", lastGate + 1, race->gates.size(),
                   race->RaceInfo().c_str(), race->Timer().c_str());
      std::fflush(out);
    }
  }
  std::fprintf(out, "The autopilot did not finish the race in %.0f seconds.\n", kGiveUpRealSeconds);
  return 1;
}

}  // namespace app
