#include "platform/sqlite_store.h"

#include <sqlite3.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A second game instance (or a backup tool) may hold the write lock for a moment.
// Waiting a little longer than that would stall the frame that writes to the store.
constexpr int kBusyTimeoutMs = 250;

// Codes that mean the file itself is unusable, as opposed to busy, read-only or out of space.
bool IsDamage(int code) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
      return true;
    default:
      return false;
  }
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves a damaged store, and the journal files that belong to it, out of the way so a fresh
// store can take its place without losing the old bytes. Returns the new name.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& problem) {
  std::string base = file.string() + ".damaged-" + Timestamp();
  fs::path aside = base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) aside = base + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec) {
    problem = ec.message();
    return {};
  }
  // A journal left beside the fresh store would be replayed into it, so none may stay.
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path journal = file.string() + suffix;
    if (!fs::exists(fs::symlink_status(journal, ec))) continue;
    fs::rename(journal, aside.string() + suffix, ec);
    if (ec) fs::remove(journal, ec);
  }
  fs::remove(file.string() + "-shm", ec);  // only a cache of the journal's index
  return aside;
}

// One attempt at a usable connection; on failure `problem` says why and `damaged` whether the
// file itself is at fault.
sqlite3* TryOpen(const std::string& name, bool onDisk, const SqliteStoreTable& table, std::string& problem,
                 bool& damaged) {
  sqlite3* db = nullptr;
  auto fail = [&](int code, const std::string& why) -> sqlite3* {
    damaged = IsDamage(code);
    problem = why;
    sqlite3_close(db);
    return nullptr;
  };
  auto failDb = [&]() { return fail(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); };

  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    if (db == nullptr) return fail(SQLITE_NOMEM, "out of memory");
    return failDb();
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // Runs one statement, binding `argument` when given, and returns every row's columns as
  // "a b c;" text ("" when no row).
  auto rowsText = [&](const char* sql, const char* argument, std::string& out) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    if (argument != nullptr) sqlite3_bind_text(statement, 1, argument, -1, SQLITE_STATIC);
    out.clear();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        if (text != nullptr) out += reinterpret_cast<const char*>(text);
        out += c + 1 < n ? " " : ";";
      }
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
  };

  // Only reads until the file is known to be a store of ours: a file that gets moved aside
  // keeps exactly the bytes it had. The stores are small, so the check costs next to nothing and
  // finds damage now rather than as odd failures mid-flight.
  std::string result;
  if (!rowsText("PRAGMA quick_check", nullptr, result)) return failDb();
  if (result != "ok;") return fail(SQLITE_CORRUPT, "integrity check: " + result);
  // A table of this name from something else (or an older layout) is as unusable as garbage.
  // No table at all is a new store.
  if (!rowsText("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid", table.name, result)) {
    return failDb();
  }
  if (!result.empty() && result != table.columns) {
    return fail(SQLITE_CORRUPT, fmt::format("the {} table has an unexpected layout: {}", table.name, result));
  }
  if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");

  if (onDisk) {
    // WAL: a commit is one append, readers never block the writer, and a killed process loses
    // nothing that was committed. synchronous=NORMAL is durable against a crash of the game; only
    // a power cut can drop the last few commits, never corrupt the file. FULL would fsync on
    // every write, which shows up as a hitch in flight (a dragged slider, a logged gate).
    if (!rowsText("PRAGMA journal_mode=WAL", nullptr, result)) return failDb();
    if (result != "wal;") return fail(SQLITE_ERROR, "cannot switch to write-ahead logging (" + result + ")");
    if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) return failDb();
  }
  if (sqlite3_exec(db, table.create, nullptr, nullptr, nullptr) != SQLITE_OK) return failDb();
  return db;
}

sqlite3* OpenInMemory(const SqliteStoreTable& table) {
  std::string problem;
  bool damaged = false;
  sqlite3* db = TryOpen(":memory:", false, table, problem, damaged);
  if (db == nullptr) {
    Log::Error("{}: cannot create an in-memory store ({}); {} are not kept", table.owner, problem, table.contents);
  }
  return db;
}

}  // namespace

sqlite3* OpenSqliteStore(const std::filesystem::path& file, const SqliteStoreTable& table, bool& onDisk) {
  onDisk = false;
  if (file.empty()) return OpenInMemory(table);
  auto inMemory = [&](const std::string& why) {
    Log::Warning("{}: {}; {} are kept in memory for this session", table.owner, why, table.contents);
    return OpenInMemory(table);
  };

  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) return inMemory(fmt::format("cannot create folder {} ({})", file.parent_path().string(), ec.message()));

  std::string problem;
  bool damaged = false;
  sqlite3* db = TryOpen(file.string(), true, table, problem, damaged);
  // Busy, read-only or full: the file may be fine, so it is left alone.
  if (db == nullptr && !damaged) return inMemory(fmt::format("cannot use {} ({})", file.string(), problem));
  if (db == nullptr) {
    std::string moveProblem;
    std::optional<fs::path> aside = MoveAside(file, moveProblem);
    if (!aside) {
      return inMemory(fmt::format("{} is damaged ({}) and could not be moved aside ({})", file.string(), problem,
                                  moveProblem));
    }
    Log::Warning("{}: {} is damaged ({}); moved it to {} and started a fresh store", table.owner, file.string(),
                 problem, aside->string());
    db = TryOpen(file.string(), true, table, problem, damaged);
    if (db == nullptr) return inMemory(fmt::format("cannot create a fresh store at {} ({})", file.string(), problem));
  }
  onDisk = true;
  return db;
}

}  // namespace platform
