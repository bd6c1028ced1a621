#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

/// A run of kills: a child process writes the player's settings through the game's own setters
/// and is killed with SIGKILL at a random moment, again and again, on one store file.
struct StoreKillSettings {
  /// The store lives here, as `preferences.db`; the folder should start empty.
  std::filesystem::path folder;
  int kills = 40;
  /// Decides every random choice: the values written and the moments of the kills.
  std::uint64_t seed = 1;
  /// A kill comes once the child has reported up to this many committed writes...
  int mostWritesBeforeKill = 60;
  /// ...and up to this many microseconds later, so that it can land inside a write or a
  /// checkpoint as well as between two writes, or while the store is being opened.
  int mostMicrosecondsAfter = 2000;
};

/// What the run saw, for a test to check and the soak tool to print.
struct StoreKillCounts {
  int kills = 0;
  /// Writes the children reported committed (the setter had returned, nothing left unsaved).
  long long writes = 0;
  /// Settings read back after the kills whose committed value was known.
  long long valuesChecked = 0;
  /// Those whose committed value (or the one being written when the kill came) was not there.
  long long valuesLost = 0;
  /// Kills after which the file failed `PRAGMA integrity_check` or the game moved it aside.
  int storesBroken = 0;
  /// What went wrong, each with the kill it came after.
  std::vector<std::string> problems;
};

/// Runs the kills and checks the store after each one. Blocks until done.
StoreKillCounts RunStoreKills(const StoreKillSettings& settings);

}  // namespace testsupport
