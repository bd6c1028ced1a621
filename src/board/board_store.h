#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

/// One kept run as the reads give it.
struct StoredRun {
  std::int64_t id = 0;
  std::string pilot;
  std::int64_t hundredths = 0;
  /// When it was kept: UTC, "2027-01-02T10:41:36Z".
  std::string date;
  std::string model;
};

/// A pilot as the store knows them: the hash of their secret, never the secret.
struct StoredPilot {
  std::int64_t id = 0;
  std::string secretHash;
};

/// The store cannot be reached or failed a statement: the server answers 503 and tries again at
/// the next request.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The leaderboard's runs and pilots, in SQLite or PostgreSQL behind the same calls. Every call
/// may throw StoreUnavailable; a store is safe to call from several threads.
class BoardStore {
 public:
  virtual ~BoardStore() = default;

  /// Brings the schema to the newest migration (each applied once, in order, in a transaction).
  virtual void Migrate() = 0;
  /// Throws when the store cannot serve.
  virtual void Ping() = 0;

  virtual std::optional<StoredPilot> FindPilot(const std::string& name) = 0;
  /// Adds a pilot; nothing when the name was taken meanwhile.
  virtual std::optional<std::int64_t> AddPilot(const std::string& name, const std::string& secretHash,
                                               const std::string& date) = 0;
  /// Keeps a verified run with its replay and ghost; gives its id.
  virtual std::int64_t AddRun(std::int64_t pilotId, const std::string& track, std::int64_t hundredths,
                              const std::string& model, const std::string& date, const std::string& replay,
                              const std::string& ghost) = 0;
  /// The best run of each pilot on the track, best first (ties: the earlier run first), at most n.
  virtual std::vector<StoredRun> Top(const std::string& track, int n) = 0;
  /// The pilot's best run on the track, if any.
  virtual std::optional<StoredRun> BestOf(const std::string& track, std::int64_t pilotId) = 0;
  /// How many pilots have a best under these hundredths on the track.
  virtual std::int64_t PilotsFaster(const std::string& track, std::int64_t hundredths) = 0;
  /// A kept run's ghost (as stored: base64 of the ghost file), if the run exists.
  virtual std::optional<std::string> Ghost(std::int64_t runId) = 0;
  /// Removes the pilot's runs on the track; how many went.
  virtual std::int64_t RemoveRuns(std::int64_t pilotId, const std::string& track) = 0;
};

/// The store a --database value names: "postgresql://..." (or "postgres://...") is PostgreSQL,
/// anything else a SQLite file. Throws StoreUnavailable when it cannot be opened at all.
std::unique_ptr<BoardStore> OpenStore(const std::string& database);

/// The migrations, oldest first; "{id}" stands for the dialect's own auto-numbered key.
struct Migration {
  int version;
  const char* name;
  const char* sql;
};
const std::vector<Migration>& Migrations();

std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& file);
std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& uri);

}  // namespace board
