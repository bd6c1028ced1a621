/*
 * Flies a posted replay again in a headless game and reports what the flight gave, not what the
 * poster claimed. FlyRun decodes the bytes, loads the places, builds a scene on in-memory stores
 * and steps frames until the player stops, then reads the result from the race itself.
 * FlyRunFromStandardInput wraps it for a child process: replay bytes in, one line of JSON out. A
 * failure travels in the error field, with the other fields left at their defaults.
 */
#include "board/board_flight.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "content/game_scene.h"
#include "flight/quadrocopter.h"
#include "content/place_loader.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "net/board/board_wire.h"
#include "platform/io/analytics.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/io/url_opener.h"
#include "platform/scene/frame_clock.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "replay/best_run_recorder.h"
#include "replay/ghost_store.h"
#include "replay/replay_file.h"
#include "replay/replay_player.h"
#include "settings/flight_settings.h"
#include "world/circuit_race.h"

namespace board {

FlownRun FlyRun(std::span<const std::uint8_t> bytes, const std::filesystem::path& placeFolder) {
  FlownRun flown;
  std::string why;
  const std::optional<ReplayFile> replay = ReplayFile::Decode(bytes, why);
  if (!replay) {
    flown.error = "the replay " + why;
    return flown;
  }
  if (replay->races.size() != 1) {
    flown.error = "the replay must hold exactly one race (it holds " + std::to_string(replay->races.size()) + ")";
    return flown;
  }
  const RaceRecording& race = replay->races.front();
  content::PlaceLoadResult places = content::LoadPlaces(placeFolder);
  if (!places.Ok()) {
    flown.error = "the server cannot read its places: " + places.error;
    return flown;
  }
  // As the game's own --replay: settings in memory, nothing recorded, no address opened.
  platform::Preferences::OpenInMemory();
  platform::Analytics::OpenInMemory();
  platform::Analytics::SetCollectionEnabled(false);
  platform::UrlOpener::SetRecording(true);
  {
    // The scene lives in this inner block and is declared before the player that uses it, so the
    // player is destroyed first.
    platform::Scene scene(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
    MainController& main = content::BuildGameScene(scene, std::move(places.templates));
    scene.RunFrame();  // the main menu, where the places are made
    ReplayPlayer player(scene, main, race);
    if (!player.Start(flown.error)) {
      // The scheduler is shared by the process and outlives the scene, so routines are stopped on
      // both ways out while the scene still exists.
      platform::RoutineScheduler::Main().StopAll();
      return flown;
    }
    while (player.Playing()) scene.RunFrame();
    player.Finish();
    const CircuitRace& track = *player.Race();
    flown.trackKey = track.TrackInfoSaveName();
    flown.placeName = race.placeName;
    flown.model = FlightSettings::ModelKey(main.GetQuadrocopter()->FlightModel());
    // Laps alone are not enough: the finish screen must also be the current one, and a replay that
    // diverged at some point counts as unfinished.
    flown.finished = track.Laps() >= CircuitRace::lapsToWin &&
                     main.screenController->Current() == main.screenController->finish.Get() &&
                     player.DivergedAt() == 0;
    // Read back from the timer's text, so the hundredths carry the rounding the race shows. Text
    // that cannot be read gives 0.
    flown.hundredths = HundredthsOfTimerText(track.TimerValueToString(track.MyTimer())).value_or(0);
    if (const auto* recorder = scene.FindComponent<BestRunRecorder>(true); recorder && flown.finished) {
      const std::vector<std::uint8_t> ghost =
          GhostStore::Encode(flown.trackKey, {recorder->Path(), track.MyTimer()});
      flown.ghost = Base64Encode(ghost);
    }
    platform::RoutineScheduler::Main().StopAll();
  }
  return flown;
}

int FlyRunFromStandardInput(const std::filesystem::path& placeFolder) {
  std::ios::sync_with_stdio(false);
  // Stream buffer iterators skip no whitespace, so the binary replay arrives intact. Reading goes
  // on to end of file: the parent must close its end of the pipe.
  const std::vector<char> input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
  const FlownRun flown = FlyRun({data, input.size()}, placeFolder);
  const nlohmann::json out{{"error", flown.error},           {"track", flown.trackKey},
                           {"place", flown.placeName},       {"model", flown.model},       {"finished", flown.finished},
                           {"hundredths", flown.hundredths}, {"ghost", flown.ghost}};
  std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
  // The status is 0 even for a run that could not be flown, since the JSON line already says why.
  return 0;
}

}  // namespace board
