#pragma once

#include <memory>

#include "pilot/test_pilot.h"
#include "pilot/virtual_transmitter.h"
#include "platform/scene/ref.h"

class CircuitRace;
class MainController;
class Quadrocopter;

/// Flies the selected circuit race by itself, through a virtual transmitter and the game's own
/// transmitter path, with the test pilot at the sticks. Used by the script driver's `autopilot`
/// command and by the headless demo. Each time the drone is put at a start marker the pilot
/// takes off again.
class Autopilot {
 public:
  explicit Autopilot(TestPilot::Pace pace = TestPilot::Pace::Instant);
  ~Autopilot();

  /// Plugs in the transmitter, stores its axis mapping and makes the game read it: the router
  /// reloads the mapping, the controller type becomes "Radio" and the flight mode "ANG".
  /// False when no virtual controller can be attached.
  bool Engage();
  /// Unplugs the transmitter; the controller type stays as it is.
  void Disengage();
  bool Engaged() const { return transmitter_ != nullptr; }
  TestPilot::Pace GetPace() const { return pilot_.GetTuning().pace; }

  /// Once per frame, before the frame runs, with the real time the frame will last: moves the
  /// sticks for the race in progress (centred, throttle down, while no circuit race is being
  /// flown).
  void Update(const MainController& main, float realSeconds);

  /// The circuit race being flown, or null.
  static CircuitRace* CurrentRace(const MainController& main);

 private:
  TestPilot pilot_;
  std::unique_ptr<VirtualTransmitter> transmitter_;
  // The drone whose restarts the pilot follows; the listener lives as long as lifetime_.
  platform::Ref<Quadrocopter> watched_;
  platform::Tracked lifetime_;
};
