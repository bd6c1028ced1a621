#pragma once

#include <array>

#include "input/controls.h"

/// A person's thumbs between a pilot's decisions and the sticks: what is decided at time t
/// reaches the sticks at t + the reaction time, and a stick then travels towards it no faster
/// than a thumb moves it. Times are real seconds: a person reacts in real time whatever the
/// game's time scale.
class HumanHands {
 public:
  struct Settings {
    /// Between a decision and the moment the thumbs start to carry it out.
    float reactionSeconds = 0.15f;
    /// The least time for a full travel: throttle 0 to 1, or yaw, roll or pitch -1 to 1.
    float fullTravelSeconds = 0.25f;
  };

  HumanHands() = default;
  explicit HumanHands(const Settings& settings) : settings_(settings) {}

  /// Takes the decision made now, lets `realSeconds` pass, and returns where the sticks are
  /// then. Allocates nothing.
  Controls Move(const Controls& decided, float realSeconds);
  /// Puts the sticks at `at` and forgets every decision still on its way.
  void Reset(const Controls& at = {});

  /// Where the sticks are now.
  const Controls& Current() const { return current_; }
  const Settings& GetSettings() const { return settings_; }

 private:
  struct Decision {
    double time = 0;
    Controls sticks;
  };
  // At 60 decisions a second the reaction time holds about ten; a frame rate high enough to fill
  // the ring only drops decisions that are older than the reaction time anyway.
  static constexpr std::size_t kCapacity = 256;

  Settings settings_;
  Controls current_;
  Controls target_;  // the newest decision that has reached the thumbs
  double now_ = 0;
  std::array<Decision, kCapacity> pending_{};
  std::size_t first_ = 0;  // oldest pending decision
  std::size_t count_ = 0;
};
