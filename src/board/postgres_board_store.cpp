/*
 * Keeps pilots and their runs in a PostgreSQL database, and picks the kind of store that fits a
 * database string. Each query goes as a lambda to Run, which takes an idle connection or opens
 * one, wraps the lambda in a single transaction and commits before the result is returned.
 * Database errors surface as StoreUnavailable, while a row that is not there is an empty optional.
 * Threads share the list of idle connections, whose mutex is held while a connection moves in or
 * out but not during a query. Migrate has to run before the other operations, which expect its
 * tables.
 */
#include <mutex>
#include <pqxx/pqxx>
#include <string>

#include "board/board_store.h"

namespace board {

namespace {

// Fills in this database's form of a numbered key: "x {id}" becomes "x BIGSERIAL PRIMARY KEY", a
// 64-bit column to match the std::int64_t ids. The search resumes at the replaced spot and ends
// because the new text holds no marker.
std::string WithKeys(std::string sql) {
  const std::string marker = "{id}";
  for (std::size_t at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at)) {
    sql.replace(at, marker.size(), "BIGSERIAL PRIMARY KEY");
  }
  return sql;
}

// Reads columns by position, so the SELECT lists in Top and BestOf must both keep the order id,
// name, hundredths, flown, model.
StoredRun RunAt(const pqxx::row& row) {
  return {row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<std::int64_t>(), row[3].as<std::string>(),
          row[4].as<std::string>()};
}

/// PostgreSQL through libpqxx: a few connections, each used by one call at a time, so several
/// server processes (and the threads of each) share one database. A connection that failed is
/// dropped and a new one opened at the next call, so the server comes back by itself once the
/// database does.
class PostgresStore : public BoardStore {
 private:
  std::unique_ptr<pqxx::connection> Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    // The lock is already released here, so a slow connect does not hold up threads that could use
    // an idle connection.
    try {
      return std::make_unique<pqxx::connection>(uri_);
    } catch (const std::exception& e) {
      // libpq's message names the host and the user, never the password.
      throw StoreUnavailable(std::string("PostgreSQL: cannot connect: ") + e.what());
    }
  }

  void Give(std::unique_ptr<pqxx::connection> connection) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
  }

  /// Runs the work in a transaction of its own and commits it; a connection that failed is not
  /// given back.
  template <typename Work>
  auto Run(Work work) {
    std::unique_ptr<pqxx::connection> connection = Take();
    try {
      pqxx::work tx(*connection);
      // The result is held across the commit, so the work must return a value; work with nothing
      // to report returns 0. If it throws, tx is destroyed uncommitted and the database rolls the
      // changes back.
      auto result = work(tx);
      tx.commit();
      Give(std::move(connection));
      return result;
    } catch (const StoreUnavailable&) {
      // Passed on as it is, so its message does not get a second prefix.
      throw;
    } catch (const std::exception& e) {
      throw StoreUnavailable(std::string("PostgreSQL: ") + e.what());
    }
  }

  static constexpr std::size_t kMaxIdle = 8;
  std::string uri_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
 public:
  // Connects at the first call: a database that is down at the start may be up later.
  explicit PostgresStore(std::string uri) : uri_(std::move(uri)) {}

  void Migrate() override {
    Run([&](pqxx::work& tx) {
      // Several servers may start at once on one database: one of them migrates at a time.
      tx.exec("SELECT pg_advisory_xact_lock(20270102)");
      // Comes after the lock because IF NOT EXISTS alone does not keep two sessions creating the
      // same table from colliding.
      tx.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL)");
      for (const Migration& migration : Migrations()) {
        if (!tx.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", migration.version).empty()) continue;
        // The change and its record share one transaction: a failure leaves neither a half-made
        // schema nor a version marked as done.
        tx.exec(WithKeys(migration.sql));
        tx.exec_params("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)", migration.version,
                       std::string(migration.name));
      }
      return 0;
    });
  }

  // Reads a table that Migrate creates, so it fails on a database that answers but has not been
  // migrated.
  void Ping() override {
    Run([&](pqxx::work& tx) {
      tx.exec("SELECT COUNT(*) FROM schema_migrations");
      return 0;
    });
  }

  std::optional<StoredPilot> FindPilot(const std::string& name) override {
    return Run([&](pqxx::work& tx) -> std::optional<StoredPilot> {
      const pqxx::result found = tx.exec_params("SELECT id, secret_hash FROM pilots WHERE name = $1", name);
      if (found.empty()) return std::nullopt;
      return StoredPilot{found[0][0].as<std::int64_t>(), found[0][1].as<std::string>()};
    });
  }

  std::optional<std::int64_t> AddPilot(const std::string& name, const std::string& secretHash,
                                       const std::string& date) override {
    return Run([&](pqxx::work& tx) -> std::optional<std::int64_t> {
      const pqxx::result added = tx.exec_params(
          "INSERT INTO pilots (name, secret_hash, created) VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING "
          "RETURNING id",
          name, secretHash, date);
      // On a taken name DO NOTHING inserts no row and RETURNING yields none. The database decides
      // this in one statement, so two servers adding the same name cannot both succeed.
      if (added.empty()) return std::nullopt;
      return added[0][0].as<std::int64_t>();
    });
  }

  std::int64_t AddRun(std::int64_t pilotId, const std::string& track, std::int64_t hundredths, const std::string& model,
                      const std::string& date, const std::string& replay, const std::string& ghost) override {
    return Run([&](pqxx::work& tx) {
      const pqxx::result added = tx.exec_params(
          "INSERT INTO runs (pilot_id, track, hundredths, model, flown, replay, ghost) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
          pilotId, track, hundredths, model, date, replay, ghost);
      return added[0][0].as<std::int64_t>();
    });
  }

  std::vector<StoredRun> Top(const std::string& track, int n) override {
    return Run([&](pqxx::work& tx) {
      // The subquery picks one run per pilot: the lowest hundredths, then the lowest id. With runs
      // 1, 2 and 3 at 6000, 5900 and 5900, run 2 stands for the pilot. The outer order breaks ties
      // between pilots the same way, in favour of the lower id.
      const pqxx::result top = tx.exec_params(
          "SELECT r.id, p.name, r.hundredths, r.flown, r.model FROM runs r JOIN pilots p ON p.id = r.pilot_id "
          "WHERE r.track = $1 AND r.id = (SELECT b.id FROM runs b WHERE b.track = r.track AND "
          "b.pilot_id = r.pilot_id ORDER BY b.hundredths, b.id LIMIT 1) "
          "ORDER BY r.hundredths, r.id LIMIT $2",
          track, n);
      std::vector<StoredRun> runs;
      for (const pqxx::row& row : top) runs.push_back(RunAt(row));
      return runs;
    });
  }

  std::optional<StoredRun> BestOf(const std::string& track, std::int64_t pilotId) override {
    return Run([&](pqxx::work& tx) -> std::optional<StoredRun> {
      // Sorted like the subquery in Top, so this is the same run that represents the pilot there.
      const pqxx::result best = tx.exec_params(
          "SELECT r.id, p.name, r.hundredths, r.flown, r.model FROM runs r JOIN pilots p ON p.id = r.pilot_id "
          "WHERE r.track = $1 AND r.pilot_id = $2 ORDER BY r.hundredths, r.id LIMIT 1",
          track, pilotId);
      if (best.empty()) return std::nullopt;
      return RunAt(best[0]);
    });
  }

  std::int64_t PilotsFaster(const std::string& track, std::int64_t hundredths) override {
    return Run([&](pqxx::work& tx) {
      // Counts pilots, not runs, and only strictly lower times: with A at 5800 and 5850 and B at
      // 5900, asking about 5900 gives 1. COUNT returns a row even when nothing matches, so [0][0]
      // exists.
      return tx
          .exec_params("SELECT COUNT(DISTINCT pilot_id) FROM runs WHERE track = $1 AND hundredths < $2", track,
                       hundredths)[0][0]
          .as<std::int64_t>();
    });
  }

  std::optional<std::string> Ghost(std::int64_t runId) override {
    return Run([&](pqxx::work& tx) -> std::optional<std::string> {
      const pqxx::result ghost = tx.exec_params("SELECT ghost FROM runs WHERE id = $1", runId);
      if (ghost.empty()) return std::nullopt;
      return ghost[0][0].as<std::string>();
    });
  }

  std::int64_t RemoveRuns(std::int64_t pilotId, const std::string& track) override {
    return Run([&](pqxx::work& tx) {
      return static_cast<std::int64_t>(
          tx.exec_params("DELETE FROM runs WHERE pilot_id = $1 AND track = $2", pilotId, track).affected_rows());
    });
  }

};

}  // namespace

std::unique_ptr<BoardStore> OpenPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

std::unique_ptr<BoardStore> OpenStore(const std::string& database) {
  // Only these two prefixes at the very start select PostgreSQL; any other string is taken as the
  // name of a SQLite file.
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    return OpenPostgresStore(database);
  }
  return OpenSqliteStore(database);
}

}  // namespace board
