/*
 * Keeps pilots and their runs in a SQLite file through one connection that all threads share. Each
 * operation locks the mutex, then passes a lambda to Guarded, which supplies the open connection
 * and closes it if the work fails with StoreUnavailable. Inside the lambda, statements are
 * prepared, bound, stepped and read in that order, and are finalised before the connection can be
 * closed. The file is opened when the store is constructed, but Migrate must still run before the
 * operations that use its tables.
 */
#include <sqlite3.h>

#include <mutex>
#include <string>

#include "board/board_store.h"

namespace board {

namespace {

/// One prepared statement, finalised when it goes; every value is bound, none is written into the SQL.
class Statement {
 public:
  // Compiles only the first statement in the text; SQL that may hold several goes through Exec.
  // When preparation fails SQLite leaves the pointer null, so the throwing constructor leaks
  // nothing.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the text at once, so the caller's string need not outlive the call.
  Statement& Bind(int at, const std::string& text) {
    if (sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
    return *this;
  }
  Statement& Bind(int at, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, at, value) != SQLITE_OK) Fail();
    return *this;
  }
  /// True while a row is there to read.
  bool Step() {
    // Statements that return no rows also need this call, as it is what executes them; they report
    // SQLITE_DONE at the first step. A lock still held when the busy timeout ends counts as a
    // failure.
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    Fail();
    return false;
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. A NULL column reads as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
  }
  bool Null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  [[noreturn]] void Fail() const { throw StoreUnavailable(std::string("SQLite: ") + sqlite3_errmsg(db_)); }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // The message is copied before it is freed, since SQLite allocated it and the exception
    // outlives it.
    const std::string why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw StoreUnavailable("SQLite: " + why);
  }
}

// Puts SQLite's key syntax in place of each marker. An INTEGER PRIMARY KEY column is the table's
// rowid, which is why sqlite3_last_insert_rowid can serve as the new id in AddPilot and AddRun.
std::string WithKeys(std::string sql) {
  const std::string marker = "{id}";
  for (std::size_t at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at)) {
    sql.replace(at, marker.size(), "INTEGER PRIMARY KEY");
  }
  return sql;
}

// The positions follow the SELECT lists of Top and BestOf. The statement must be on a row, so call
// this only after Step has returned true.
StoredRun RunAt(const Statement& row) {
  return {row.Int(0), row.Text(1), row.Int(2), row.Text(3), row.Text(4)};
}

/// One connection behind a lock: SQLite writes one at a time anyway, and a read takes
/// microseconds. A connection that failed is opened again at the next call.
class SqliteStore : public BoardStore {
 private:
  // Returns the open connection or opens and configures a new one. SQLITE_OPEN_NOMUTEX turns off
  // SQLite's own locking of the connection, so the caller must hold mutex_.
  sqlite3* Connection() {
    if (db_) return db_;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      // A failed open usually still yields a handle, which carries the error text and has to be
      // closed; the text is copied out first.
      const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw StoreUnavailable("SQLite: cannot open " + file_ + ": " + why);
    }
    sqlite3_busy_timeout(db, 5000);
    db_ = db;
    try {
      Exec(db_, "PRAGMA journal_mode = WAL");
      // SQLite keeps this setting per connection, so it has to be repeated at each reopening.
      Exec(db_, "PRAGMA foreign_keys = ON");
    } catch (...) {
      // Resets db_ as well, so the next call does not pick up a connection that is only half
      // configured.
      Close();
      throw;
    }
    return db_;
  }

  // sqlite3_close refuses while statements are unfinalised. Those made inside a Guarded lambda are
  // gone by the time its catch block runs.
  void Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  /// Runs the work on the connection; a failure closes it, so the next call opens it again.
  template <typename Work>
  auto Guarded(Work work) {
    // Expects mutex_ to be held already and must not lock it itself, as std::mutex is not
    // recursive.
    try {
      return work(Connection());
    } catch (const StoreUnavailable&) {
      Close();
      throw;
    }
  }

  std::string file_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
 public:
  explicit SqliteStore(std::string file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    // Opening here makes a bad path fail at construction instead of at the first query.
    Connection();
  }
  ~SqliteStore() override { Close(); }

  void Migrate() override {
    std::lock_guard lock(mutex_);
    Guarded([&](sqlite3* db) {
      Exec(db, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL)");
      // Takes the write lock at once instead of at the first write. A second process starting on
      // the same file waits here, then finds the versions already recorded and skips them.
      Exec(db, "BEGIN IMMEDIATE");
      try {
        for (const Migration& migration : Migrations()) {
          Statement seen(db, "SELECT 1 FROM schema_migrations WHERE version = ?1");
          seen.Bind(1, std::int64_t{migration.version});
          if (seen.Step()) continue;
          Exec(db, WithKeys(migration.sql));
          Statement note(db, "INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)");
          note.Bind(1, std::int64_t{migration.version}).Bind(2, migration.name).Step();
        }
        Exec(db, "COMMIT");
      } catch (...) {
        // Its own result is ignored so that the error that led here is the one rethrown. The
        // loop's statements are already finalised by then.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      return 0;
    });
  }

  void Ping() override {
    std::lock_guard lock(mutex_);
    Guarded([&](sqlite3* db) {
      Statement ping(db, "SELECT COUNT(*) FROM schema_migrations");
      ping.Step();
      return 0;
    });
  }

  std::optional<StoredPilot> FindPilot(const std::string& name) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) -> std::optional<StoredPilot> {
      Statement find(db, "SELECT id, secret_hash FROM pilots WHERE name = ?1");
      find.Bind(1, name);
      if (!find.Step()) return std::nullopt;
      return StoredPilot{find.Int(0), find.Text(1)};
    });
  }

  std::optional<std::int64_t> AddPilot(const std::string& name, const std::string& secretHash,
                                       const std::string& date) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) -> std::optional<std::int64_t> {
      Statement add(db, "INSERT INTO pilots (name, secret_hash, created) VALUES (?1, ?2, ?3) ON CONFLICT (name) DO NOTHING");
      add.Bind(1, name).Bind(2, secretHash).Bind(3, date).Step();
      // Must be checked before the id is read: a skipped insert leaves sqlite3_last_insert_rowid
      // at the value of an earlier one.
      if (sqlite3_changes(db) == 0) return std::nullopt;
      return sqlite3_last_insert_rowid(db);
    });
  }

  std::int64_t AddRun(std::int64_t pilotId, const std::string& track, std::int64_t hundredths, const std::string& model,
                      const std::string& date, const std::string& replay, const std::string& ghost) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) {
      Statement add(db,
                    "INSERT INTO runs (pilot_id, track, hundredths, model, flown, replay, ghost) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      add.Bind(1, pilotId).Bind(2, track).Bind(3, hundredths).Bind(4, model).Bind(5, date).Bind(6, replay).Bind(7, ghost);
      add.Step();
      // Belongs to this insert because the lock keeps other threads off the connection between the
      // two calls.
      return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db));
    });
  }

  std::vector<StoredRun> Top(const std::string& track, int n) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) {
      // The inner query settles on one run per pilot, so a pilot with runs at 5900 and 6000
      // appears once, at 5900. Equal times go to the lower id, both within a pilot and between
      // pilots.
      Statement top(db,
                    "SELECT r.id, p.name, r.hundredths, r.flown, r.model FROM runs r JOIN pilots p ON p.id = r.pilot_id "
                    "WHERE r.track = ?1 AND r.id = (SELECT b.id FROM runs b WHERE b.track = r.track AND "
                    "b.pilot_id = r.pilot_id ORDER BY b.hundredths, b.id LIMIT 1) "
                    "ORDER BY r.hundredths, r.id LIMIT ?2");
      top.Bind(1, track).Bind(2, std::int64_t{n});
      std::vector<StoredRun> runs;
      while (top.Step()) runs.push_back(RunAt(top));
      return runs;
    });
  }

  std::optional<StoredRun> BestOf(const std::string& track, std::int64_t pilotId) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) -> std::optional<StoredRun> {
      Statement best(db,
                     "SELECT r.id, p.name, r.hundredths, r.flown, r.model FROM runs r JOIN pilots p ON p.id = r.pilot_id "
                     "WHERE r.track = ?1 AND r.pilot_id = ?2 ORDER BY r.hundredths, r.id LIMIT 1");
      best.Bind(1, track).Bind(2, pilotId);
      if (!best.Step()) return std::nullopt;
      return RunAt(best);
    });
  }

  std::int64_t PilotsFaster(const std::string& track, std::int64_t hundredths) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) {
      Statement count(db, "SELECT COUNT(DISTINCT pilot_id) FROM runs WHERE track = ?1 AND hundredths < ?2");
      count.Bind(1, track).Bind(2, hundredths);
      // COUNT yields exactly one row, so the result of Step needs no test; a track without runs
      // gives 0.
      count.Step();
      return count.Int(0);
    });
  }

  std::optional<std::string> Ghost(std::int64_t runId) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) -> std::optional<std::string> {
      Statement ghost(db, "SELECT ghost FROM runs WHERE id = ?1");
      ghost.Bind(1, runId);
      if (!ghost.Step()) return std::nullopt;
      return ghost.Text(0);
    });
  }

  std::int64_t RemoveRuns(std::int64_t pilotId, const std::string& track) override {
    std::lock_guard lock(mutex_);
    return Guarded([&](sqlite3* db) {
      Statement remove(db, "DELETE FROM runs WHERE pilot_id = ?1 AND track = ?2");
      remove.Bind(1, pilotId).Bind(2, track).Step();
      // The number of runs deleted, 0 when the pilot had none on this track.
      return static_cast<std::int64_t>(sqlite3_changes(db));
    });
  }

};

}  // namespace

std::unique_ptr<BoardStore> OpenSqliteStore(const std::string& file) { return std::make_unique<SqliteStore>(file); }

}  // namespace board
