#include "platform/io/analytics.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/io/data_folder.h"
#include "platform/core/log.h"
#include "platform/io/sqlite_store.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// time_ms: when the event was logged, in milliseconds since 1970-01-01 UTC.
constexpr SqliteStoreTable kTable = {
    "Analytics", "events", "events",
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "parameter TEXT NOT NULL, value INTEGER NOT NULL, time_ms INTEGER NOT NULL)",
    "id INTEGER 1;name TEXT 0;parameter TEXT 0;value INTEGER 0;time_ms INTEGER 0;",
    "name, parameter, value, time_ms"};
constexpr const char* kInsert = "INSERT INTO events (name, parameter, value, time_ms) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kEvents = "SELECT name, parameter, value FROM events ORDER BY id";
constexpr const char* kCounts =
    "SELECT name, parameter, COUNT(*) FROM events GROUP BY name, parameter ORDER BY name, parameter";

// Read from any thread without the lock: the start-up that enables collection may finish on
// another thread.
std::atomic<bool> collectionEnabled{true};

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_STATIC is safe: every statement is reset before the bound string goes away.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The connection and its prepared statements; every use holds the mutex.
struct Store {
  std::mutex mutex;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* events = nullptr;
  sqlite3_stmt* counts = nullptr;
  fs::path file;

  Store() { Connect({}); }
  ~Store() { Disconnect(); }

  void Connect(const fs::path& path) {
    Disconnect();
    bool onDisk = false;
    db = OpenSqliteStore(path, kTable, onDisk);
    if (db == nullptr) return;
    sqlite3_stmt** targets[] = {&insert, &events, &counts};
    const char* sql[] = {kInsert, kEvents, kCounts};
    for (std::size_t i = 0; i < std::size(sql); ++i) {
      if (sqlite3_prepare_v3(db, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK) {
        // The table was just checked, so only a lack of memory gets here.
        Log::Error("Analytics: cannot prepare the log's statements ({}); events are not kept", sqlite3_errmsg(db));
        Disconnect();
        return;
      }
    }
    if (onDisk) file = path;
  }

  void Disconnect() {
    for (sqlite3_stmt** statement : {&insert, &events, &counts}) {
      sqlite3_finalize(*statement);
      *statement = nullptr;
    }
    sqlite3_close(db);
    db = nullptr;
    file.clear();
  }

  // Steps `statement` through its rows, calling `row` for each, then resets it for the next use.
  template <typename Row>
  bool Query(sqlite3_stmt* statement, const char* what, Row row) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
    if (rc != SQLITE_DONE) Log::Warning("Analytics: could not {}: {}", what, sqlite3_errmsg(db));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void Analytics::Open(const std::filesystem::path& file) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  // An empty path would silently mean memory; the caller asked for a file.
  if (file.empty()) {
    Log::Warning("Analytics: no file named; events are kept in memory for this session");
  }
  store.Connect(file);
}

void Analytics::OpenInMemory() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.Connect({});
}

void Analytics::OpenDefault() {
  if (std::optional<fs::path> file = DefaultFile()) {
    Open(*file);
    return;
  }
  Log::Warning("Analytics: neither XDG_DATA_HOME nor HOME names a folder; events are kept in memory for this session");
  OpenInMemory();
}

std::optional<std::filesystem::path> Analytics::DefaultFile() {
  if (std::optional<fs::path> folder = DataFolder()) return *folder / "analytics.db";
  return {};
}

std::filesystem::path Analytics::File() {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  return store.file;
}

void Analytics::LogEvent(const std::string& name, const std::string& parameterName, int value) {
  if (!collectionEnabled.load()) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  if (store.insert == nullptr) {
    Log::Warning("Analytics: no event log; {} is not recorded", name);
    return;
  }
  BindText(store.insert, 1, name);
  BindText(store.insert, 2, parameterName);
  sqlite3_bind_int(store.insert, 3, value);
  sqlite3_bind_int64(store.insert, 4, now);
  // Reported, not thrown: a lost event must not stop the game, but must not pass for recorded.
  store.Query(store.insert, ("record " + name).c_str(), [](sqlite3_stmt*) {});
}

std::vector<AnalyticsEvent> Analytics::Events() {
  std::vector<AnalyticsEvent> events;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  if (store.events == nullptr) return events;
  store.Query(store.events, "list events", [&](sqlite3_stmt* row) {
    events.push_back({ColumnText(row, 0), ColumnText(row, 1), sqlite3_column_int(row, 2)});
  });
  return events;
}

std::vector<std::tuple<std::string, std::string, int>> Analytics::Counts() {
  std::vector<std::tuple<std::string, std::string, int>> counts;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  if (store.counts == nullptr) return counts;
  store.Query(store.counts, "count events", [&](sqlite3_stmt* row) {
    counts.emplace_back(ColumnText(row, 0), ColumnText(row, 1), sqlite3_column_int(row, 2));
  });
  return counts;
}

namespace {
std::mutex checkMutex;
// Joined at exit too: a thread still joinable when it is destroyed ends the process.
struct CheckThread {
  std::thread thread;
  ~CheckThread() {
    if (thread.joinable()) thread.join();
  }
};

// Made after the event store and the log exist, so that at exit it is destroyed, and the check
// joined, before them: the check uses both.
CheckThread& Check() {
  static CheckThread& check = []() -> CheckThread& {
    TheStore();
    Log::Write(LogLevel::Debug, "analytics: the event log's start-up check is ready");
    static CheckThread thread;
    return thread;
  }();
  return check;
}
}  // namespace

void Analytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
  WaitForDependencyCheck();
  std::lock_guard guard(checkMutex);
  Check().thread = std::thread([done = std::move(done)] {
    DependencyStatus status = DependencyStatus::Unavailable;
    {
      Store& store = TheStore();
      std::lock_guard lock(store.mutex);
      if (store.db != nullptr &&
          sqlite3_exec(store.db, "BEGIN IMMEDIATE; DELETE FROM events WHERE 0; ROLLBACK;", nullptr, nullptr,
                       nullptr) == SQLITE_OK) {
        status = DependencyStatus::Available;
      } else if (store.db != nullptr) {
        sqlite3_exec(store.db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
    if (status == DependencyStatus::Unavailable) Log::Warning("Analytics: the event log cannot be written");
    done(status);
  });
}

void Analytics::WaitForDependencyCheck() {
  std::lock_guard guard(checkMutex);
  CheckThread& check = Check();
  if (check.thread.joinable()) check.thread.join();
}

void Analytics::SetCollectionEnabled(bool enabled) { collectionEnabled.store(enabled); }

bool Analytics::CollectionEnabled() { return collectionEnabled.load(); }

}  // namespace platform
