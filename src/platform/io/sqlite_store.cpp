#include "platform/io/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/saved_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A second game instance (or a backup tool) may hold the write lock for a moment.
// Waiting a little longer than that would stall the frame that writes to the store.
constexpr int kBusyTimeoutMs = 250;

// The files SQLite keeps beside a store. The journals hold committed data that belongs to it;
// the index of the write-ahead log is only a cache, rebuilt from the log when missing.
constexpr const char* kJournals[] = {"-wal", "-journal"};
constexpr const char* kSideFiles[] = {"-wal", "-journal", "-shm"};

fs::path WithSuffix(const fs::path& file, const char* suffix) { return file.string() + suffix; }

fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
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
  for (int n = 2; Exists(aside); ++n) aside = base + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec) {
    problem = ec.message();
    return {};
  }
  // A journal left beside the fresh store would be replayed into it, so none may stay.
  for (const char* suffix : kJournals) {
    fs::path journal = WithSuffix(file, suffix);
    if (!Exists(journal)) continue;
    fs::rename(journal, WithSuffix(aside, suffix), ec);
    if (ec) fs::remove(journal, ec);
  }
  fs::remove(WithSuffix(file, "-shm"), ec);  // only a cache of the journal's index
  return aside;
}

// Codes that mean the file itself is unusable, as opposed to busy, read-only or out of space.
bool IsDamage(int code) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return true;
    default:
      return false;
  }
}

// What one attempt at opening a store found.
struct Attempt {
  sqlite3* db = nullptr;
  std::string problem;
  int code = SQLITE_OK;
  int systemError = 0;  // the errno behind `code`, when there was one
  bool damaged = false;
};

// One attempt at a usable connection.
Attempt TryOpen(const std::string& name, bool onDisk, const SqliteStoreTable& table) {
  Attempt attempt;
  sqlite3*& db = attempt.db;
  auto fail = [&](int code, const std::string& why) {
    attempt.code = code;
    attempt.damaged = IsDamage(code);
    attempt.problem = why;
    if (db != nullptr) attempt.systemError = sqlite3_system_errno(db);
    sqlite3_close(db);
    db = nullptr;
    return attempt;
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
  // keeps exactly the bytes it had. The full check, not the quick one: only it compares each
  // index with its table, and an index out of step loses keys (a best time not found, a key
  // stored twice). The stores are small, so it costs little and finds damage now rather than as
  // odd failures mid-flight.
  std::string result;
  if (!rowsText("PRAGMA integrity_check", nullptr, result)) return failDb();
  if (result != "ok;") {
    // The check's findings come a line each; the first few say enough.
    std::replace(result.begin(), result.end(), '\n', ' ');
    if (result.size() > 160) result = result.substr(0, 160) + "...";
    return fail(SQLITE_CORRUPT, "integrity check: " + result);
  }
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
  return attempt;
}

sqlite3* OpenInMemory(const SqliteStoreTable& table) {
  Attempt attempt = TryOpen(":memory:", false, table);
  if (attempt.db == nullptr) {
    Log::Error("{}: cannot create an in-memory store ({}); {} are not kept", table.owner, attempt.problem,
               table.contents);
  }
  return attempt.db;
}

struct FreeValue {
  void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};
using Row = std::vector<std::unique_ptr<sqlite3_value, FreeValue>>;

// The kept columns of one result row, copied out of the statement; empty when out of memory.
Row TakeRow(sqlite3_stmt* statement, int first) {
  Row row;
  for (int c = first, n = sqlite3_column_count(statement); c < n; ++c) {
    row.emplace_back(sqlite3_value_dup(sqlite3_column_value(statement, c)));
    if (row.back() == nullptr) return {};
  }
  return row;
}

// Every row of the table that `db` still gives. A damaged page ends a scan, so the rows behind it
// are read from the other end. On error `problem` says what stopped the reading.
std::vector<Row> ScanRows(sqlite3* db, const SqliteStoreTable& table, std::string& problem) {
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  auto scan = [&](const std::string& sql, bool fromTheEnd, std::string& why) {
    std::vector<Row> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      why = sqlite3_errmsg(db);
      return rows;
    }
    if (fromTheEnd) sqlite3_bind_int64(statement, 1, last);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      if (!fromTheEnd) last = sqlite3_column_int64(statement, 0);
      rows.push_back(TakeRow(statement, 1));
    }
    if (rc != SQLITE_DONE) why = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
  };
  std::vector<Row> rows = scan(fmt::format("SELECT rowid, {} FROM {} ORDER BY rowid", table.kept, table.name),
                               false, problem);
  if (problem.empty()) return rows;
  std::string ignored;
  std::vector<Row> tail = scan(
      fmt::format("SELECT rowid, {} FROM {} WHERE rowid > ?1 ORDER BY rowid DESC", table.kept, table.name), true,
      ignored);
  for (auto row = tail.rbegin(); row != tail.rend(); ++row) rows.push_back(std::move(*row));
  return rows;
}

// A private folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "dronesim-store-XXXXXX").string();
    if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A copy into the scratch folder, made as every file the game writes is.
bool CopyBytes(const fs::path& from, const fs::path& to) {
  // The stores are kilobytes; a file near this is not one the game wrote.
  constexpr std::uintmax_t kLargestCopy = std::uintmax_t{1} << 30;
  std::string error;
  return SavedFile::Copy(from, to, kLargestCopy, error);
}

// A store file cut short (a copy that ran out of space, say) has fewer pages than its header and
// its schema name, and SQLite then refuses all of it. Padded with empty pages to the size it
// claims, the pages that are there can be read; reading a missing one fails like any damage.
void PadToClaimedSize(const fs::path& copy) {
  std::ifstream file(copy, std::ios::binary);
  unsigned char header[100] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return;
  if (std::memcmp(header, "SQLite format 3", 16) != 0) return;
  std::uintmax_t pageSize = (header[16] << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return;
  const std::uintmax_t claimed =
      (std::uintmax_t{header[28]} << 24) | (header[29] << 16) | (header[30] << 8) | std::uintmax_t{header[31]};
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(copy, ec);
  // A settings store is a few pages: a header claiming more than this is noise, not a size.
  constexpr std::uintmax_t kLargest = std::uintmax_t{64} << 20;
  const std::uintmax_t wanted = std::max((size + pageSize - 1) / pageSize, claimed) * pageSize;
  if (!ec && wanted > size && wanted <= kLargest) fs::resize_file(copy, wanted, ec);
}

// A path as the file name of an SQLite URI.
std::string UriPath(const fs::path& file) {
  std::string uri;
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  for (unsigned char c : (ec ? file : absolute).string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

// Reads every row of the table that the file still gives. The reading is done on a private copy
// of the file and its journals, so the file and its folder are left exactly as they are (no
// journal replayed into it, no index file made beside it, no lock needed), and the journals'
// committed data is read as well. `pad`: a copy cut short is padded to the size it claims first.
std::vector<Row> ReadRows(const fs::path& file, const SqliteStoreTable& table, bool pad, std::string& problem) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  ScratchFolder scratch;
  const fs::path copy = scratch.Path() / "store.db";
  bool copied = !scratch.Path().empty() && CopyBytes(file, copy);
  for (const char* suffix : kJournals) {
    if (copied && Exists(WithSuffix(file, suffix))) copied = CopyBytes(WithSuffix(file, suffix), WithSuffix(copy, suffix));
  }
  sqlite3* db = nullptr;
  if (copied) {
    if (pad) PadToClaimedSize(copy);
    sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  } else {
    // No room for a copy: the file itself, read as it is (its journals cannot be taken in then).
    const std::string uri = "file:" + UriPath(file) + "?immutable=1";
    sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  }
  std::vector<Row> rows;
  if (db == nullptr) {
    problem = "out of memory";
  } else {
    rows = ScanRows(db, table, problem);
  }
  sqlite3_close(db);
  return rows;
}

// Copies rows read from another file into the store's table; returns how many went in. Rows the
// table refuses (a NULL key, say) are left out.
int CopyRows(sqlite3* db, const SqliteStoreTable& table, const std::vector<Row>& rows) {
  if (rows.empty()) return 0;
  const std::size_t columns = std::count(table.kept, table.kept + std::strlen(table.kept), ',') + 1;
  std::string marks;
  for (std::size_t i = 0; i < columns; ++i) marks += i == 0 ? "?" : ", ?";
  const std::string sql = fmt::format("INSERT OR REPLACE INTO {} ({}) VALUES ({})", table.name, table.kept, marks);
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return 0;
  int copied = 0;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const Row& row : rows) {
    if (row.size() != columns) continue;
    for (std::size_t i = 0; i < row.size(); ++i) sqlite3_bind_value(insert, static_cast<int>(i) + 1, row[i].get());
    if (sqlite3_step(insert) == SQLITE_DONE) ++copied;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return 0;
  }
  return copied;
}

// The file, or a journal beside it, that this user may not read. That is a matter of
// permissions, not damage: the file stays as it is.
std::optional<fs::path> Unreadable(const fs::path& file) {
  for (const fs::path& path : {file, WithSuffix(file, "-wal"), WithSuffix(file, "-journal")}) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
    } else if (errno == EACCES || errno == EPERM) {
      return path;
    }
  }
  return {};
}

// Why the file or its folder cannot be written, when this user may not or the disk is mounted
// read-only; SQLite would otherwise leave index and log files it cannot remove beside it.
std::optional<std::string> Unwritable(const fs::path& file) {
  const fs::path folder = FolderOf(file);
  std::vector<fs::path> paths = {file, folder};
  for (const char* suffix : kSideFiles) paths.push_back(WithSuffix(file, suffix));
  for (const fs::path& path : paths) {
    if (!Exists(path) || ::access(path.c_str(), W_OK) == 0) continue;
    if (errno == EROFS) return std::string("the disk is mounted read-only");
    return fmt::format("{} {} is read-only; to save again, make it writable: chmod u+w '{}'",
                       path == folder ? "its folder" : "the file", path.string(), path.string());
  }
  return {};
}

// What went wrong when the file could not be opened for writing, with the way out.
std::string CannotWriteReason(const Attempt& attempt, const fs::path& file) {
  if (attempt.systemError == ENOSPC || (attempt.code & 0xff) == SQLITE_FULL) {
    return fmt::format("{}: the disk is full; free some space to save again", attempt.problem);
  }
  if (attempt.systemError == EROFS) return fmt::format("{}: the disk is mounted read-only", attempt.problem);
  if (attempt.systemError == EACCES || attempt.systemError == EPERM) {
    return fmt::format("{}: permission denied; to save, let your user write to its folder: chmod u+w '{}'",
                       attempt.problem, FolderOf(file).string());
  }
  switch (attempt.code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return fmt::format("{}: another program holds it; close that program to save again", attempt.problem);
    case SQLITE_READONLY:
      return fmt::format("{}: make the file and its folder writable to save again", attempt.problem);
    default:
      return attempt.problem;
  }
}

// A folder or a link to nothing where the store file should be: as unusable as damage, and
// nothing of it is lost by moving it aside.
std::optional<std::string> NotAFile(const fs::path& file) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(file, ec);
  if (fs::is_directory(own)) return std::string("a folder is in its place");
  if (!fs::is_symlink(own)) return {};
  const fs::file_status target = fs::status(file, ec);
  if (!fs::exists(target)) return fmt::format("it links to {}, which does not exist", fs::read_symlink(file, ec).string());
  if (fs::is_directory(target)) return fmt::format("it links to the folder {}", fs::read_symlink(file, ec).string());
  return {};
}

// The file can be read but not written: this session runs on a copy of its rows in memory.
sqlite3* ReadOnlyCopy(const fs::path& file, const SqliteStoreTable& table, const std::string& why) {
  std::string problem;
  std::vector<Row> rows = ReadRows(file, table, false, problem);
  sqlite3* db = OpenInMemory(table);
  const int copied = db != nullptr ? CopyRows(db, table, rows) : 0;
  const std::string read = problem.empty() ? fmt::format("read its {} {}", copied, table.contents)
                                           : fmt::format("read {} {} from it ({})", copied, table.contents, problem);
  Log::Warning("{}: {} can be read but not written ({}); {}, and changes are kept in memory for this session, not saved",
               table.owner, file.string(), why, read);
  return db;
}

// The file is damaged: what can still be read of it goes into a fresh store in its place.
sqlite3* Salvage(const fs::path& file, const SqliteStoreTable& table, const std::string& damage, bool& onDisk) {
  std::string readProblem;
  std::vector<Row> rows = ReadRows(file, table, true, readProblem);
  auto kept = [&](int copied) {
    if (copied == 0) return fmt::format("none of its {} could be read", table.contents);
    return fmt::format("{} {} could still be read from it", copied, table.contents);
  };
  std::string moveProblem;
  std::optional<fs::path> aside = MoveAside(file, moveProblem);
  Attempt fresh;
  if (aside) fresh = TryOpen(file.string(), true, table);
  if (fresh.db == nullptr) {
    sqlite3* db = OpenInMemory(table);
    const int copied = db != nullptr ? CopyRows(db, table, rows) : 0;
    const std::string why = aside ? fmt::format("moved it to {} but cannot create a fresh store ({})", aside->string(),
                                                fresh.problem)
                                  : fmt::format("it could not be moved aside ({})", moveProblem);
    Log::Warning("{}: {} is damaged ({}); {}; {}, and {} are kept in memory for this session", table.owner,
                 file.string(), damage, why, kept(copied), table.contents);
    return db;
  }
  const int copied = CopyRows(fresh.db, table, rows);
  Log::Warning("{}: {} is damaged ({}); moved it to {} and started a fresh store: {}", table.owner, file.string(),
               damage, aside->string(), copied == 0 ? kept(0) : kept(copied) + " and are in it");
  onDisk = true;
  return fresh.db;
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

  if (std::optional<fs::path> unreadable = Unreadable(file)) {
    return inMemory(fmt::format(
        "may not read {} (permission denied), so it is left as it is and the game runs on default {}. To use them "
        "again, give your user read and write access to it and its folder (chmod u+rw '{}' and chmod u+rwx '{}'), or "
        "give it back to your user if another one owns it (chown)",
        unreadable->string(), table.contents, unreadable->string(), FolderOf(file).string()));
  }
  if (Exists(file) && !NotAFile(file)) {
    if (std::optional<std::string> why = Unwritable(file)) return ReadOnlyCopy(file, table, *why);
  }

  Attempt attempt = TryOpen(file.string(), true, table);
  if (attempt.db != nullptr) {
    onDisk = true;
    return attempt.db;
  }
  if (std::optional<std::string> why = NotAFile(file)) return Salvage(file, table, *why, onDisk);
  if (attempt.damaged) return Salvage(file, table, attempt.problem, onDisk);
  if (!Exists(file)) {
    const std::string why = Unwritable(file).value_or(CannotWriteReason(attempt, file));
    return inMemory(fmt::format("cannot create {} ({})", file.string(), why));
  }
  return ReadOnlyCopy(file, table, CannotWriteReason(attempt, file));
}

}  // namespace platform
