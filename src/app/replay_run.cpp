#include "app/replay_run.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/autopilot_demo.h"
#include "app/desktop_shell.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/scene.h"
#include "replay/replay_file.h"
#include "replay/replay_player.h"
#include "world/circuit_race.h"

namespace app {

namespace {

// A race replayed in a window stays on its last picture this long before the next one.
constexpr double kHoldSeconds = 2;

/// Runs one frame: in the window at the recorded pace, or headless at once. False once the
/// window is closed or the run is stopped.
class Frames {
 public:
  Frames(platform::Scene& scene, DesktopShell* shell, const std::atomic<bool>* stop)
      : scene_(scene), shell_(shell), stop_(stop), next_(std::chrono::steady_clock::now()) {}

  bool Run(float seconds) {
    if (stop_ && *stop_) return false;
    if (!shell_) {
      platform::GameControllers::Update();
      scene_.RunFrame();
      return true;
    }
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::this_thread::sleep_until(next_);
    return shell_->RunFrame();
  }

 private:
  platform::Scene& scene_;
  DesktopShell* shell_;
  const std::atomic<bool>* stop_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace

int RunReplay(platform::Scene& scene, MainController& main, const ReplayFile& replay, std::FILE* out,
              DesktopShell* shell, const std::atomic<bool>* stop) {
  if (shell) shell->WatchOnly();
  Frames frames(scene, shell, stop);
  if (!frames.Run(1.0f / 60.0f)) return 0;  // the main menu, where the places are made
  if (replay.races.empty()) {
    std::fprintf(out, "The recording holds no race.\n");
    return 0;
  }
  int status = 0;
  for (std::size_t n = 0; n < replay.races.size(); ++n) {
    const RaceRecording& race = replay.races[n];
    std::fprintf(out, "Race %zu of %zu: %s at %s, %zu frames\n", n + 1, replay.races.size(), race.trackName.c_str(),
                 race.placeName.c_str(), race.frames.size());
    ReplayPlayer player(scene, main, race);
    std::string error;
    if (!player.Start(error)) {
      std::fprintf(out, "Cannot replay it: %s\n", error.c_str());
      status = 1;
      continue;
    }
    while (player.Playing()) {
      if (!frames.Run(player.NextFrameSeconds())) return status;
    }
    player.Finish();
    const CircuitRace& track = *player.Race();
    const bool finished = track.Laps() >= CircuitRace::lapsToWin &&
                          main.screenController->Current() == main.screenController->finish.Get();
    if (finished) {
      std::fprintf(out, "Finished: %s\n", OneLine(track.FinishMessage()).c_str());
    } else {
      std::fprintf(out, "Not finished: left at %s, lap %s\n", track.Timer().c_str(), track.RaceInfo().c_str());
    }
    const std::string recorded = race.finished ? track.TimerValueToString(race.raceSeconds) : "";
    const bool sameEnd = finished == race.finished &&
                         (!finished || track.TimerValueToString(track.MyTimer()) == recorded);
    if (race.finished) {
      std::fprintf(out, "Recorded: %s\n", OneLine(race.finishMessage).c_str());
    } else {
      std::fprintf(out, "Recorded: not finished, left at %s\n", track.TimerValueToString(race.raceSeconds).c_str());
    }
    const platform::SceneObject& drone = main.GetQuadrocopter()->Object();
    const platform::Vec3 position = drone.Position();
    const platform::Quat rotation = drone.Rotation();
    const float apart = glm::length(position - race.endPosition);
    // Bit for bit: the same physics on the same controls gives the same numbers.
    const bool samePlace = std::memcmp(&position, &race.endPosition, sizeof position) == 0 &&
                           std::memcmp(&rotation, &race.endRotation, sizeof rotation) == 0;
    if (!sameEnd || player.DivergedAt() > 0) {
      status = 1;
      std::fprintf(out, "The replay did not fly as recorded: it ended %g units from where the recording ended", apart);
      if (player.DivergedAt() > 0) {
        std::fprintf(out, ", and its steps left the recording's at frame %llu",
                     static_cast<unsigned long long>(player.DivergedAt()));
      }
      std::fprintf(out, ".\n");
    } else if (samePlace) {
      std::fprintf(out, "The replay flew exactly as recorded.\n");
    } else {
      // Same race, another flight in the last bits: a recording from a build whose floating point
      // works otherwise, or a file changed by hand.
      std::fprintf(out, "The replay ended as recorded, %g units from where the recording ended.\n", apart);
    }
    std::fflush(out);
    if (shell) {
      for (double held = 0; held < kHoldSeconds; held += 1.0 / 60) {
        if (!frames.Run(1.0f / 60.0f)) return status;
      }
    }
  }
  return status;
}

}  // namespace app
