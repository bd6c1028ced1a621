#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/controls_tap.h"
#include "platform/scene/ref.h"
#include "replay/race_recording.h"

namespace platform {
class Scene;
}  // namespace platform
class CircuitRace;
class MainController;
class MyInput;

/// Flies one recorded race again through the game's own physics: it sets up the settings the
/// race was flown with, starts the race, puts the drone where it started, and then gives every
/// frame its recorded real time and time scale (through a clock of its own) and every fixed step
/// its recorded controls (through the input router, which reads no stick meanwhile). The frames
/// run the game as always, so the race keeps its own time and writes its own finish report.
///
/// Run frames while Playing(); in the frames after the last recorded one the world stands still
/// (time scale 0), until the player goes.
class ReplayPlayer : private ControlsTap {
 public:
  ReplayPlayer(platform::Scene& scene, MainController& main, const RaceRecording& race);
  ~ReplayPlayer() override;
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  /// Starts the race (outside a frame). False, with the reason in `error`, when this game has no
  /// such place or race.
  bool Start(std::string& error);
  /// Recorded frames remain to be run.
  bool Playing() const;
  /// Real seconds the next recorded frame lasts (pacing a replay shown in a window).
  float NextFrameSeconds() const;
  /// After the last recorded frame: checks that it took all its steps.
  void Finish();

  /// The race being flown again.
  const CircuitRace* Race() const { return track_.Get(); }
  /// The first frame (counted from 1) whose steps did not match the recording, or 0: the replay
  /// left the recorded flight there.
  std::uint64_t DivergedAt() const { return divergedAt_; }

 private:
  class Clock;

  bool GivesControls() const override { return true; }
  void Tap(Controls& controls) override;
  /// From the clock, as a frame begins: the frame before must have taken all its steps.
  double BeginFrame();

  platform::Scene& scene_;
  MainController& main_;
  const RaceRecording& race_;
  platform::Ref<MyInput> input_;
  platform::Ref<CircuitRace> track_;
  bool installed_ = false;
  /// The frame being run (counted from 1: 0 before the first), and the next step to give.
  std::size_t frame_ = 0;
  std::size_t step_ = 0;
  std::uint64_t divergedAt_ = 0;
};
