#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "replay/flight_path.h"

class CircuitRace;
class Quadrocopter;

/// Follows every circuit-race run as it is flown and keeps the drone's path, from the pass
/// through the first gate (the timer's 0) to the finish, at every fixed step; when the run
/// becomes the race's best time, the path is kept as the race's ghost (GhostStore).
///
/// Each step's pose is read after the physics has moved the drone. A step is stamped with the race
/// timer's reading, which moves on once a frame: the steps of a frame are spread evenly over the
/// time that frame added, so the last one carries the timer the frame ended with. A run that is
/// left, restarted or frozen (every propeller broken) is not kept.
class BestRunRecorder : public platform::Component, public platform::StepSystem {
 public:
  /// The path of the run being flown, or of the last one.
  const FlightPath& Path() const { return path_; }

  void Simulate(float dt) override;

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnShow() override;
  void OnDestroy() override;

 private:
  enum class State {
    Idle,       ///< no circuit race, or the run is over
    Ready,      ///< a race started; waiting for the pass through the first gate
    Recording,  ///< the timer runs
  };

  void BeginRun();
  /// Stamps the steps of the frame with the time it added to the timer.
  void StampFrame();
  void FinishRun();
  platform::Routine StampEveryFrame();

  platform::Ref<Quadrocopter> drone_;
  platform::Ref<CircuitRace> race_;
  State state_ = State::Idle;
  bool registered_ = false;
  /// The best time stored when the run began (the largest float when there was none).
  float bestBefore_ = 0;
  FlightPath path_;
  /// The steps of this frame, not yet stamped.
  std::vector<FlightPath::Pose> pending_;
  /// The timer at the last step stamped.
  double lastStamp_ = 0;
};
