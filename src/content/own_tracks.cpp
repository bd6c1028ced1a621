/*
 * Turns track files in a folder into entries of the place list, and writes one track back as such
 * a file. Loading puts each candidate file through size, read, parse, place and name checks in
 * that order; the first failure logs a warning and adds a broken entry instead, so one bad file
 * does not stop the rest. Saving and loading share the rule that the file name is the track's name
 * plus ".json".
 */
#include "content/own_tracks.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "content/place_loader.h"
#include "platform/core/log.h"
#include "platform/io/saved_file.h"

namespace fs = std::filesystem;

namespace content {

namespace {

/// The broken entry for a file: listed in its place, or in the first place when that is unknown.
PlaceData::Track Broken(const std::string& file, const std::string& fault) {
  PlaceData::Track t;
  t.kind = PlaceData::Track::Kind::Placeholder;
  // The file name stands in for the track's number, since a broken file may have no usable name of
  // its own.
  t.number = file;
  t.brokenFile = file;
  t.brokenFault = fault;
  return t;
}

/// The names the place's shipped tracks are listed (and keep their best times) under.
bool ShippedName(const PlaceData& place, const std::string& name) {
  for (const PlaceData::Track& t : place.tracks) {
    // Entries with an own name or a broken file are passed over, so a broken file listed earlier
    // cannot make a name count as taken.
    if (!t.ownName.empty() || !t.brokenFile.empty()) continue;
    // A circuit numbered "2" is compared as "Circuit race 2", while free tracks share one name
    // whatever their number.
    const std::string shipped = t.kind == PlaceData::Track::Kind::Circuit ? "Circuit race " + t.number
                                : t.kind == PlaceData::Track::Kind::Free  ? std::string("Free fly")
                                                                          : std::string("In work...");
    if (shipped == name) return true;
  }
  return false;
}

}  // namespace

fs::path OwnTracks::FileOf(const fs::path& folder, const std::string& name) { return folder / (name + ".json"); }

std::string OwnTracks::SaveFault(const PlaceData& place, const std::string& name, const PlaceData::Track& track) {
  // The name is judged first because it becomes part of a file path.
  if (std::string why = TrackNameFault(name); !why.empty()) return why;
  if (ShippedName(place, name)) return fmt::format("\"{}\" is the name of a track of {} already", name, place.name);
  if (track.kind == PlaceData::Track::Kind::Circuit && track.gates.size() < 2) {
    return "a race needs at least two gates (or make it a free flight)";
  }
  if (!track.start) return "the track needs a start";
  return {};
}

bool OwnTracks::Save(const fs::path& folder, const std::string& place, const std::string& name,
                     const PlaceData::Track& track, std::string& error) {
  // Only the name is checked again here; the other conditions of SaveFault are left to the caller.
  if (std::string why = TrackNameFault(name); !why.empty()) {
    error = why;
    return false;
  }
  // A copy takes the new name as its number, so the caller's track stays as it was.
  PlaceData::Track saved = track;
  saved.number = name;
  const std::string text = TrackFileText(place, name, saved);
  if (!platform::SavedFile::Write(FileOf(folder, name), platform::SavedFile::Bytes(text.begin(), text.end()), error)) {
    return false;
  }
  return true;
}

void OwnTracks::AddTo(std::vector<PlaceData>& places, const fs::path& folder) {
  // The first place is the fallback for broken files, so there must be one.
  if (places.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    // A separate error code keeps a failed type check from ending the loop. Such a file stays in
    // the list, and the size check below reports it.
    if (it->path().extension() == ".json" && !it->is_directory(kindError)) files.push_back(it->path());
  }
  // A listing that fails partway adds no tracks, not even from the files already found.
  if (ec) {
    platform::Log::Warning("track folder {}: cannot be read: {}", folder.string(), ec.message());
    return;
  }
  // Directory order is unspecified; sorting makes the track order the same on each start.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string fileName = file.filename().string();
    const std::string source = file.string();
    auto listBroken = [&](std::vector<PlaceData>::iterator place, const std::string& fault) {
      platform::Log::Warning("{}", fault);
      place->tracks.push_back(Broken(fileName, fault));
    };
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(file, sizeError);
    // A file of exactly 1048576 bytes still passes.
    if (sizeError || size > kMaxFileBytes) {
      listBroken(places.begin(), sizeError ? fmt::format("track file {}: cannot be read: {}", source, sizeError.message())
                                           : fmt::format("track file {}: {} bytes, more than a track file has (at most {})",
                                                         source, size, kMaxFileBytes));
      continue;
    }
    std::string error;
    const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(file, kMaxFileBytes, error);
    if (!bytes) {
      listBroken(places.begin(), fmt::format("track file {}: cannot be read: {}", source, error));
      continue;
    }
    TrackFileResult read = ParseTrackFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), source);
    // Looked up before the parse result is tested, so a file that names a known place but fails
    // later is listed there rather than in the first place.
    auto place = std::find_if(places.begin(), places.end(), [&read](const PlaceData& p) { return p.name == read.place; });
    if (!read.Ok()) {
      listBroken(place == places.end() ? places.begin() : place, read.error);
      continue;
    }
    if (place == places.end()) {
      listBroken(places.begin(), fmt::format("track file {}: place: there is no place \"{}\"", source, read.place));
      continue;
    }
    // The file is named after the track, so that two files cannot hold one track.
    if (fileName != read.name + ".json") {
      listBroken(place, fmt::format("track file {}: name: \"{}\" is not the file's name; rename the file {}.json",
                                    source, read.name, read.name));
      continue;
    }
    // Repeated on loading because a file copied into the folder never went through SaveFault.
    if (ShippedName(*place, read.name)) {
      listBroken(place, fmt::format("track file {}: name: \"{}\" is the name of a track of {} already", source,
                                    read.name, place->name));
      continue;
    }
    read.track.number = read.name;
    // This grows the place's own track list, not `places`, so the iterator stays valid.
    place->tracks.push_back(std::move(read.track));
  }
}

}  // namespace content
