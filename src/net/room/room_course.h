#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "content/place_data.h"

namespace room {

/// The race a room flies and what the room needs to check its times: how far a drone must fly
/// at the least, and how fast one can.
struct RoomCourse {
  std::string place;
  std::string track;
  std::size_t gates = 1;
  int laps = 3;
  /// The shortest way from the pass through the first gate to the pass through the last one,
  /// through every gate between (the first lap, which starts at the first gate), in scene units.
  double firstLapLength = 0;
  /// The shortest way of every later lap: from the last gate round through all of them again.
  double lapLength = 0;
  /// The fastest a drone flies, in scene units per second of the race clock, with room to spare
  /// for rounding and for a faster flight model. 
  double topSpeed = 0;

  /// The least time a lap can take (the first lap when `first`), in seconds.
  double LeastLapTime(bool first) const;
  /// The least time the whole race can take.
  double LeastRaceTime() const;
  /// The top speed every course is checked with.
  static double TopSpeed();
};

/// The course of the place named `place` and its circuit race named `track` ("Circuit race 1");
/// an empty place takes the first place, an empty track its first circuit race. False, with the
/// reason and the names there are, when there is no such race.
bool FindCourse(const std::vector<content::PlaceData>& places, const std::string& place, const std::string& track,
                RoomCourse& course, std::string& error);

}  // namespace room
