#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace board {

/// What flying a posted run again gave.
struct FlownRun {
  /// Why the run could not be flown at all (not a replay file, a race the places do not have...);
  /// empty when it was flown.
  std::string error;
  std::string trackKey;
  std::string placeName;
  /// The race came to its finish screen after all its laps, as the recording says it did.
  bool finished = false;
  /// The flight model the drone flew it in ("arcade", "realistic").
  std::string model;
  /// The race time flown, as the race shows it.
  std::int64_t hundredths = 0;
  /// The ghost file of the flown path (base64), as the game keeps its own best run's.
  std::string ghost;
};

/// Flies the one race of a replay file again through the game's own physics, headless, with the
/// places of this folder: the same frames and controls as recorded, in a game built as always.
/// The game's world is one per process (its clock, its input router, its store), so this runs
/// in a process of its own (`dronesim-board --fly-run`), one run per process.
FlownRun FlyRun(std::span<const std::uint8_t> replay, const std::filesystem::path& placeFolder);

/// The child's side: reads the replay from standard input, flies it and writes the FlownRun as
/// one line of JSON to standard output. Returns the exit status.
int FlyRunFromStandardInput(const std::filesystem::path& placeFolder);

}  // namespace board
