#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "input/controls_tap.h"
#include "platform/scene/ref.h"
#include "replay/replay_file.h"

namespace platform {
class FrameClock;
class Scene;
}  // namespace platform
class CircuitRace;
class MainController;
class MyInput;

/// Keeps every circuit race flown in this run of the game in a replay file (`--record FILE`):
/// each frame's real time and time scale, the controls of every fixed step as the input router
/// hands them to the drone, the settings the control law reads and where the drone started. A
/// race is recorded from its start to its finish, restart, or the end of the game; the file is
/// written whole after each race (and when the recorder goes), so a kill loses at most the race
/// in flight.
///
/// It puts a clock of its own in front of the scene's and taps the input router, and gives both
/// back when it goes: make it after the game is built and let it go before the scene.
///
/// With no file it keeps nothing itself: each race ended goes to the listener (the leaderboard's
/// client) and is let go.
class RaceRecorder : public platform::Tracked, private ControlsTap {
 public:
  RaceRecorder(platform::Scene& scene, MainController& main, std::filesystem::path file);
  ~RaceRecorder() override;
  RaceRecorder(const RaceRecorder&) = delete;
  RaceRecorder& operator=(const RaceRecorder&) = delete;

  /// Why `file` may not be given to `--record`: something other than a regular file is at its
  /// name (a link, a pipe, a device, a folder), or it is one of the game's own files in the data
  /// folder `dataFolder` (the stores, their journals and copies, the ghosts). Nothing when it may.
  static std::optional<std::string> WhyNotRecordTo(const std::filesystem::path& file,
                                                   const std::filesystem::path& dataFolder);

  /// The races ended so far.
  const ReplayFile& Recorded() const { return replay_; }
  /// Why the file could not be written the last time it was (empty while it could). The file is
  /// first written as the recorder begins, so a name that cannot be written shows at once.
  const std::string& SaveError() const { return saveError_; }
  /// Hears every race as it ends (finished or not), after it is kept.
  void SetRaceEnded(std::function<void(const RaceRecording&)> listener) { raceEnded_ = std::move(listener); }

 private:
  class Clock;

  /// From the clock, as a frame begins, with the real seconds it will count and the time scale.
  void FrameBegins(float seconds, float timeScale);
  bool GivesControls() const override { return false; }
  void Tap(Controls& controls) override;
  void BeginRace();
  /// Ends the race being recorded, if any, and writes the file when it was flown.
  void EndRace();
  /// Keeps where the drone is as where the race being recorded ended.
  void NoteEnd();
  /// Writes the races ended so far as the file.
  void Save();
  bool Finished() const;

  platform::Scene& scene_;
  MainController& main_;
  std::filesystem::path file_;
  platform::Ref<MyInput> input_;
  ReplayFile replay_;
  /// The race being recorded, while there is one.
  std::unique_ptr<RaceRecording> race_;
  platform::Ref<CircuitRace> track_;
  /// A race began and its first frame has not.
  bool waitingForFrame_ = false;
  /// The settings the next step is flown with, when they changed.
  bool settingsChanged_ = false;
  std::string saveError_;
  std::function<void(const RaceRecording&)> raceEnded_;
};
