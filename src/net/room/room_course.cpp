#include "net/room/room_course.h"

#include <algorithm>
#include <cmath>

#include "flight/quadrocopter.h"
#include "world/circuit_race.h"

namespace room {
namespace {

// The flight screen runs the world 1.75 times faster than the race clock, which counts real time.
constexpr double kFlightTimeScale = 1.75;
// A time is refused only when it is clearly impossible: a faster flight model, a straighter line
// than centre to centre, and rounding all fit in this margin.
constexpr double kSpeedMargin = 1.5;

/// How far apart two openings are at the least: centre to centre, less the half diagonal of each.
double Gap(const content::PlaceData::Gate& a, const content::PlaceData::Gate& b) {
  const double centres = glm::length(a.pose.position - b.pose.position);
  const double slack = 0.5 * (std::hypot(a.width, a.height) + std::hypot(b.width, b.height));
  return std::max(0.0, centres - slack);
}

}  // namespace

double RoomCourse::LeastLapTime(bool first) const { return (first ? firstLapLength : lapLength) / topSpeed; }

double RoomCourse::TopSpeed() { return Quadrocopter::maxSpeed * kFlightTimeScale * kSpeedMargin; }

double RoomCourse::LeastRaceTime() const { return LeastLapTime(true) + (laps - 1) * LeastLapTime(false); }

bool FindCourse(const std::vector<content::PlaceData>& places, const std::string& place, const std::string& track,
                RoomCourse& course, std::string& error) {
  const content::PlaceData* found = nullptr;
  std::string placeNames;
  for (const content::PlaceData& p : places) {
    placeNames += (placeNames.empty() ? "" : ", ") + p.name;
    if (!found && (place.empty() || p.name == place)) found = &p;
  }
  if (!found) {
    error = "there is no place named \"" + place + "\" (the places are " + placeNames + ")";
    return false;
  }
  std::string trackNames;
  for (const content::PlaceData::Track& t : found->tracks) {
    if (t.kind != content::PlaceData::Track::Kind::Circuit || !t.shown || t.gates.empty()) continue;
    const std::string name = "Circuit race " + t.number;
    trackNames += (trackNames.empty() ? "" : ", ") + name;
    if (!track.empty() && name != track) continue;
    course.place = found->name;
    course.track = name;
    course.gates = t.gates.size();
    course.laps = CircuitRace::lapsToWin;
    course.firstLapLength = 0;
    for (std::size_t i = 1; i < t.gates.size(); ++i) course.firstLapLength += Gap(t.gates[i - 1], t.gates[i]);
    course.lapLength = course.firstLapLength + Gap(t.gates.back(), t.gates.front());
    course.topSpeed = RoomCourse::TopSpeed();
    return true;
  }
  error = "the place " + found->name + " has no circuit race named \"" + track + "\" (its races are " +
          (trackNames.empty() ? std::string("none") : trackNames) + ")";
  return false;
}

}  // namespace room
