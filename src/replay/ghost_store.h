#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "replay/flight_path.h"

/// The ghosts of the best runs: one path per circuit race, under the race's best-time key. They
/// are kept as small files in a "ghosts" folder beside the preference store, one per race, each
/// written whole or not at all; while the store lives in memory (no data folder, or one that
/// cannot be written) they are kept in memory for the session.
///
/// A ghost file that cannot be used (damaged, cut short, of another format version, or made for
/// another race) is ignored with one warning; the race's next best run replaces it.
class GhostStore {
 public:
  /// Format version of the ghost files this game writes and reads.
  static constexpr std::uint16_t kVersion = 1;

  struct Ghost {
    FlightPath path;
    /// The race time of the run.
    float raceSeconds = 0;
  };

  /// The ghost kept for this best-time key, if any (read from its file once, then kept). A later
  /// Save leaves the one returned as it is.
  static std::shared_ptr<const Ghost> Find(const std::string& trackKey);
  /// Keeps this run as the race's ghost, replacing the one before. Logs a warning when the file
  /// cannot be written; the ghost is still kept for the session.
  static void Save(const std::string& trackKey, const Ghost& ghost);
  /// The file a race's ghost is kept in, while the store is a file; nothing otherwise.
  static std::optional<std::filesystem::path> FileFor(const std::string& trackKey);
  /// A race's file name: the key with every byte but letters, digits, '-' and '_' written as
  /// %XX, so that no name from a place file can reach outside the folder; when that is longer
  /// than a file name may be, its start and a hash of the whole key.
  static std::string FileName(const std::string& trackKey);

  /// The file's bytes for a ghost.
  static std::vector<std::uint8_t> Encode(const std::string& trackKey, const Ghost& ghost);
  /// The ghost in these bytes, if they hold one for this key; otherwise nothing, and `error`
  /// says why (to follow the file's name).
  static std::optional<Ghost> Decode(std::span<const std::uint8_t> bytes, const std::string& trackKey,
                                     std::string& error);

  /// Forgets every ghost held in memory (a new store, a new game in the same process).
  static void Forget();

 private:
  static std::shared_ptr<const Ghost> Load(const std::string& trackKey);
  /// Forgets what was known of another store's folder.
  static void FollowStore();

  /// By key: what is known of each race's ghost (null: there is none, or its file was refused).
  static inline std::map<std::string, std::shared_ptr<const Ghost>> known_;
  /// The folder `known_` was read from: another store makes it stale.
  static inline std::filesystem::path knownFolder_;
  /// Why ghosts could not be written, as said in the log this session.
  static inline std::set<std::string> saidReasons_;
};
