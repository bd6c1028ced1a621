#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "content/place_data.h"

namespace content {

/// A pilot's own tracks: place-format track files in a `tracks/` folder beside the preference
/// store, one track a file named after the track. Sharing a track is copying its file: a file
/// dropped into the folder is listed at the next start; one that cannot be read is listed as
/// broken, with the fault.
class OwnTracks {
 public:
  /// The largest track file read: far more than any track of gates needs.
  static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

  /// The folder of `dataFolder` (where the preference store lives).
  static std::filesystem::path FolderOf(const std::filesystem::path& dataFolder) { return dataFolder / "tracks"; }
  /// The file of the track `name` in `folder`; the name is checked first (TrackNameFault).
  static std::filesystem::path FileOf(const std::filesystem::path& folder, const std::string& name);

  /// Adds the tracks of the folder's *.json files, in file-name order, to their places, after the
  /// shipped tracks: a good one as the pilot's track (its best time kept under the place's name,
  /// "_" and its own), a broken one as an entry that says what is wrong. A file of no known place,
  /// or that cannot be read at all, is listed as broken in the first place. Nothing else is
  /// touched: a missing folder adds nothing.
  static void AddTo(std::vector<PlaceData>& places, const std::filesystem::path& folder);

  /// Why the track cannot be saved in `place` under `name` (empty when it can): a bad name, a name
  /// one of the place's shipped tracks has, a race of fewer than two gates.
  static std::string SaveFault(const PlaceData& place, const std::string& name, const PlaceData::Track& track);
  /// Writes the track's file whole (a temporary file renamed over the old one). False, with the
  /// reason in `error`, when it could not: the old file, if any, is then untouched.
  static bool Save(const std::filesystem::path& folder, const std::string& place, const std::string& name,
                   const PlaceData::Track& track, std::string& error);
};

}  // namespace content
