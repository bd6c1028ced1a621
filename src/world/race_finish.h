#pragma once

#include <string>
#include <vector>

#include "world/medal.h"

/// What a completed track hands to the finish screen, as one value: the finish text (the time
/// and whether it is a record) and, for a circuit race, its laps.
struct RaceFinish {
  std::string message{};
  /// One line per lap, as the finish screen shows them; empty when the track is no race.
  std::string lapReport{};
  /// Each lap's time in seconds, in the order flown.
  std::vector<double> lapTimes{};
  /// The medal line (the medal won and the time to the next); empty without medal times.
  std::string medalReport{};
  Medal medal = Medal::None;
};
