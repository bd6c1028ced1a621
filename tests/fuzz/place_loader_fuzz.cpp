// Place files as any text at all: each is either a place whose every number keeps the bounds
// of assets/places/README.md, or a refusal that names the file and a field.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/place_loader.h"

namespace {

// Aborting is what makes the fuzzer report the input, after the broken rule has been printed to
// stderr.
[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "place loader: %s\n", what.c_str());
  std::abort();
}

// Both bounds are allowed values. The finite test is needed because NaN compares false with lo and
// with hi, so the two comparisons alone would let it pass.
void CheckWithin(const platform::Vec3& v, float lo, float hi, const char* what) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i]) || v[i] < lo || v[i] > hi) Broken(std::string(what) + " past its bounds was taken");
  }
}

void CheckPose(const content::PlaceData::Pose& pose) {
  CheckWithin(pose.position, -100000, 100000, "a position");
  CheckWithin(pose.rotation, -360, 360, "a rotation");
}

void CheckScenery(const std::vector<content::PlaceData::Primitive>& scenery) {
  for (const content::PlaceData::Primitive& p : scenery) {
    CheckPose(p.pose);
    CheckWithin(p.size, 0.001f, 100000, "a size");
  }
}

void CheckPlace(const content::PlaceData& place) {
  if (place.name.empty()) Broken("a place without a name was taken");
  CheckWithin(place.origin, -100000, 100000, "an origin");
  CheckPose(place.menuCamera);
  CheckScenery(place.scenery);
  if (place.tracks.empty()) Broken("a place without tracks was taken");
  for (const content::PlaceData::Track& track : place.tracks) {
    if (track.start) CheckPose(*track.start);
    CheckScenery(track.scenery);
    // The two sides are equal in just the two bad cases: a Circuit with no gates gives true ==
    // true, and another kind with gates gives false == false.
    if ((track.kind == content::PlaceData::Track::Kind::Circuit) == track.gates.empty()) {
      Broken("a circuit without gates, or gates on another kind of track, was taken");
    }
    for (const content::PlaceData::Gate& gate : track.gates) {
      CheckPose(gate.pose);
      CheckWithin({gate.width, gate.height, gate.thickness}, 0.001f, 100000, "a gate's size");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const content::PlaceLoadResult result = content::ParsePlace(text, "fuzz.json");
  if (result.Ok()) {
    // One file must give one place and one template. This comes first because front() on an empty
    // list is undefined.
    if (result.places.size() != 1 || result.templates.size() != 1) Broken("a place without its template");
    CheckPlace(result.places.front());
    return 0;
  }
  const std::string prefix = "place file fuzz.json: ";
  // The search for the second ": " starts after the prefix, so the prefix's own colon cannot count
  // as the one behind the field. For example, "place file fuzz.json: name: empty" passes, while
  // "place file fuzz.json: bad" does not.
  if (result.error.rfind(prefix, 0) != 0 || result.error.find(": ", prefix.size()) == std::string::npos) {
    Broken("a refusal that names no file and field: " + result.error);
  }
  // A refusal is all or nothing: places read before the error must not be left in the result.
  if (!result.places.empty() || !result.templates.empty()) Broken("a refused place was kept");
  return 0;
}
