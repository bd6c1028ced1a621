#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "content/place_data.h"
#include "platform/scene/object_template.h"

namespace content {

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

/// Reads every *.json file of the folder (the format is described in assets/places/README.md).
/// All or nothing: one bad file, no file at all, two places of the same name, or a menu camera
/// marker shown by more or fewer than one place fails the whole load.
PlaceLoadResult LoadPlaces(const std::filesystem::path& folder);

}  // namespace content
