#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "content/place_data.h"
#include "platform/scene/object_template.h"

namespace content {

/// The largest place file read: the shipped ones are about 10 kB.
inline constexpr std::uintmax_t kMaxPlaceFileBytes = std::uintmax_t{16} << 20;

/// What reading place files gives: every place, or nothing and the first fault found.
struct PlaceLoadResult {
  /// The places in the order they are offered.
  std::vector<PlaceData> places;
  /// One place template per place, in the same order.
  std::vector<platform::ObjectTemplate> templates;
  /// Empty when the places are usable; otherwise names the file and the field, e.g.
  /// "place file assets/places/meadow.json: tracks[0].gates[2].position: expected 3 numbers".
  std::string error;

  bool Ok() const { return error.empty(); }
};

/// Checks one place file's text; `source` names the file in the message.
PlaceLoadResult ParsePlace(std::string_view text, const std::string& source);

/// What a pilot's track file holds: the place it is flown in, its own name and the track, or the
/// first fault found, naming the file and the field.
struct TrackFileResult {
  std::string place;
  std::string name;
  PlaceData::Track track;
  std::string error;

  bool Ok() const { return error.empty(); }
};

/// Checks a pilot's track file: `{"place": ..., "name": ..., "track": {...}}`, the track as a
/// place file's track entry (assets/places/README.md). The name must be a valid track name.
TrackFileResult ParseTrackFile(std::string_view text, const std::string& source);

/// The text of a pilot's track file (what ParseTrackFile reads back).
std::string TrackFileText(const std::string& place, const std::string& name, const PlaceData::Track& track);

/// Why `name` cannot name a pilot's track (empty when it can): 1 to 40 letters, digits, spaces,
/// '-' and '_', beginning with a letter or a digit. So the file named after it stays in its folder
/// and needs no quoting anywhere.
std::string TrackNameFault(std::string_view name);

/// Reads every *.json file of the folder (the format is described in assets/places/README.md).
/// All or nothing: one bad file, no file at all, two places of the same name, or a menu camera
/// marker shown by more or fewer than one place fails the whole load.
PlaceLoadResult LoadPlaces(const std::filesystem::path& folder);

}  // namespace content
