#include "platform/preferences.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

#include "platform/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A second game instance (or a backup tool) may hold the write lock for a moment.
// Waiting a little longer than that would stall the frame that saves a setting.
constexpr int kBusyTimeoutMs = 250;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
// `value` has no declared type on purpose: with no type affinity SQLite keeps every value in
// the storage class it was written with (INTEGER, REAL or TEXT), which is the value's type.
constexpr const char* kTableShape =
    "SELECT name, type, pk FROM pragma_table_info('preferences') ORDER BY cid";
constexpr const char* kGet = "SELECT value FROM preferences WHERE key = ?1";
constexpr const char* kSet =
    "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";
constexpr const char* kEntries = "SELECT key, value FROM preferences ORDER BY key";

std::unique_ptr<Preferences>& CurrentSlot() {
  static std::unique_ptr<Preferences> current;
  return current;
}

// Resets a statement when a lookup ends, however it ends, so the next use starts clean and no
// read transaction stays open.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_STATIC is safe: every statement is reset before the bound string goes away.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A stored REAL as a float, when it is one. Values this class wrote always are; anything else
// (written by hand into the file) would overflow the conversion.
std::optional<float> AsFloat(double value) {
  if (std::isnan(value) || (std::isfinite(value) && std::fabs(value) > FLT_MAX)) return {};
  return static_cast<float>(value);
}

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

}  // namespace

Preferences& Preferences::Current() {
  std::unique_ptr<Preferences>& current = CurrentSlot();
  if (!current) current = std::make_unique<Preferences>();
  return *current;
}

void Preferences::Open(const std::filesystem::path& file) { Current().Connect(file); }

void Preferences::OpenDefault() {
  if (std::optional<fs::path> file = DefaultFile()) {
    Open(*file);
    return;
  }
  Log::Warning("Preferences: neither XDG_DATA_HOME nor HOME names a folder; settings are kept in memory for this session");
  OpenInMemory();
}

void Preferences::OpenInMemory() { Current().Connect({}); }

std::optional<std::filesystem::path> Preferences::DefaultFile() {
  auto absolute = [](const char* name) -> std::optional<fs::path> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || !fs::path(value).is_absolute()) return {};
    return fs::path(value);
  };
  if (auto data = absolute("XDG_DATA_HOME")) return *data / "dronesim" / "preferences.db";
  if (auto home = absolute("HOME")) return *home / ".local" / "share" / "dronesim" / "preferences.db";
  return {};
}

Preferences::Preferences() { ConnectInMemory(); }

Preferences::Preferences(const std::filesystem::path& file) { Connect(file); }

Preferences::~Preferences() { Disconnect(); }

void Preferences::Connect(const std::filesystem::path& file) {
  Disconnect();
  if (file.empty()) {
    ConnectInMemory();
    return;
  }
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) {
    Log::Warning("Preferences: cannot create folder {} ({}); settings are kept in memory for this session",
                 file.parent_path().string(), ec.message());
    ConnectInMemory();
    return;
  }

  std::string problem;
  bool damaged = false;
  if (TryConnect(file.string(), true, problem, damaged)) {
    file_ = file;
    return;
  }
  if (!damaged) {
    // Busy, read-only or full: the file may be fine, so it is left alone.
    Log::Warning("Preferences: cannot use {} ({}); settings are kept in memory for this session",
                 file.string(), problem);
    ConnectInMemory();
    return;
  }

  std::string moveProblem;
  std::optional<fs::path> aside = MoveAside(file, moveProblem);
  if (!aside) {
    Log::Warning("Preferences: {} is damaged ({}) and could not be moved aside ({}); settings are kept in memory for this session",
                 file.string(), problem, moveProblem);
    ConnectInMemory();
    return;
  }
  Log::Warning("Preferences: {} is damaged ({}); moved it to {} and started with default settings",
               file.string(), problem, aside->string());
  if (TryConnect(file.string(), true, problem, damaged)) {
    file_ = file;
    return;
  }
  Log::Warning("Preferences: cannot create a fresh store at {} ({}); settings are kept in memory for this session",
               file.string(), problem);
  ConnectInMemory();
}

void Preferences::ConnectInMemory() {
  Disconnect();
  std::string problem;
  bool damaged = false;
  if (!TryConnect(":memory:", false, problem, damaged)) {
    Log::Error("Preferences: cannot create an in-memory store ({}); settings are not kept", problem);
  }
}

bool Preferences::TryConnect(const std::string& name, bool onDisk, std::string& problem, bool& damaged) {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> statements;
  auto fail = [&](int code, const std::string& why) {
    damaged = IsDamage(code);
    problem = why;
    for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
    return false;
  };
  auto failDb = [&]() { return fail(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); };

  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    if (db == nullptr) return fail(SQLITE_NOMEM, "out of memory");
    return failDb();
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // Runs one statement to its first row and returns the first column as text ("" when none).
  auto firstText = [&](const char* sql, std::string& out) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(statement);
    const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(statement, 0) : nullptr;
    out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  };

  // Only reads until the file is known to be a store of ours: a file that gets moved aside
  // keeps exactly the bytes it had. The store is tiny, so the check costs next to nothing and
  // finds damage now rather than as odd failures mid-flight.
  std::string result;
  if (!firstText("PRAGMA quick_check", result)) return failDb();
  if (result != "ok") return fail(SQLITE_CORRUPT, "integrity check: " + result);
  // A table of this name from something else (or an older layout) is as unusable as garbage.
  // No table at all is a new store.
  {
    sqlite3_stmt* shape = nullptr;
    if (sqlite3_prepare_v2(db, kTableShape, -1, &shape, nullptr) != SQLITE_OK) return failDb();
    std::string columns;
    while (sqlite3_step(shape) == SQLITE_ROW) {
      for (int c = 0; c < 3; ++c) {
        const unsigned char* text = sqlite3_column_text(shape, c);
        columns += text != nullptr ? reinterpret_cast<const char*>(text) : "";
        columns += c < 2 ? " " : ";";
      }
    }
    sqlite3_finalize(shape);
    if (!columns.empty() && columns != "key TEXT 1;value  0;") {
      return fail(SQLITE_CORRUPT, "the preferences table has an unexpected layout: " + columns);
    }
  }
  if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");

  if (onDisk) {
    // WAL: a commit is one append, readers never block the writer, and a killed process loses
    // nothing that was committed. synchronous=NORMAL is durable against a crash of the game; only
    // a power cut can drop the last few commits, never corrupt the file. FULL would fsync on
    // every setting change, which shows up as a hitch when a slider is dragged in flight.
    if (!firstText("PRAGMA journal_mode=WAL", result)) return failDb();
    if (result != "wal") return fail(SQLITE_ERROR, "cannot switch to write-ahead logging (" + result + ")");
    if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) return failDb();
  }
  if (sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) return failDb();

  // Prepared once for the life of the connection: reads are a bind and a step.
  sqlite3_stmt** targets[] = {&get_, &set_, &delete_, &deleteAll_, &entries_};
  const char* sql[] = {kGet, kSet, kDelete, kDeleteAll, kEntries};
  for (std::size_t i = 0; i < std::size(sql); ++i) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql[i], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      for (sqlite3_stmt** target : targets) *target = nullptr;
      return failDb();
    }
    statements.push_back(statement);
    *targets[i] = statement;
  }
  db_ = db;
  return true;
}

void Preferences::Disconnect() {
  for (sqlite3_stmt** statement : {&get_, &set_, &delete_, &deleteAll_, &entries_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  file_.clear();
}

std::optional<Preferences::Value> Preferences::Find(const std::string& key) {
  if (get_ == nullptr) return {};
  StatementUse use(get_);
  BindText(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW) return ReadColumn(get_, 0);
  if (rc != SQLITE_DONE) Log::Warning("Preferences: cannot read {}: {}", key, sqlite3_errmsg(db_));
  return {};
}

// The value in a result column as the type it was stored with.
Preferences::Value Preferences::ReadColumn(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      return std::string(reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    default:
      return std::monostate{};
  }
}

int Preferences::GetInt(const std::string& key, int fallback) {
  std::optional<Value> value = Find(key);
  if (!value) return fallback;
  if (const std::int64_t* number = std::get_if<std::int64_t>(&*value)) {
    if (*number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max()) {
      return static_cast<int>(*number);
    }
  }
  Log::Debug("Preferences: {} is not an int; using the default", key);
  return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) {
  std::optional<Value> value = Find(key);
  if (!value) return fallback;
  if (const double* number = std::get_if<double>(&*value)) {
    if (std::optional<float> single = AsFloat(*number)) return *single;
  }
  Log::Debug("Preferences: {} is not a float; using the default", key);
  return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
  std::optional<Value> value = Find(key);
  if (!value) return fallback;
  if (std::string* text = std::get_if<std::string>(&*value)) return std::move(*text);
  Log::Debug("Preferences: {} is not a string; using the default", key);
  return fallback;
}

void Preferences::SetInt(const std::string& key, int value) { Write(key, std::int64_t{value}); }

void Preferences::SetFloat(const std::string& key, float value) {
  // SQLite stores NaN as NULL, so it cannot come back as a float; a NaN setting is a bug upstream.
  if (std::isnan(value)) {
    Log::Warning("Preferences: refused to save NaN for {}", key);
    return;
  }
  // float -> double is exact, SQLite keeps the 8-byte double as is, double -> float is exact again.
  Write(key, static_cast<double>(value));
}

void Preferences::SetString(const std::string& key, const std::string& value) { Write(key, value); }

bool Preferences::HasKey(const std::string& key) { return Find(key).has_value(); }

void Preferences::DeleteKey(const std::string& key) {
  if (delete_ == nullptr) return;
  BindText(delete_, 1, key);
  Run(delete_, "delete " + key);
}

void Preferences::DeleteAll() {
  if (deleteAll_ != nullptr) Run(deleteAll_, "delete all settings");
}

std::vector<std::pair<std::string, std::string>> Preferences::Entries() {
  std::vector<std::pair<std::string, std::string>> entries;
  if (entries_ == nullptr) return entries;
  StatementUse use(entries_);
  int rc;
  while ((rc = sqlite3_step(entries_)) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(entries_, 0);
    std::string text;
    Value value = ReadColumn(entries_, 1);
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
      text = std::to_string(*number);
    } else if (const double* real = std::get_if<double>(&value)) {
      // Shortest text that reads back as the same float: 0.1f shows as "0.1", not 0.100000001.
      std::optional<float> single = AsFloat(*real);
      text = single ? fmt::format("{}", *single) : fmt::format("{}", *real);
    } else if (std::string* string = std::get_if<std::string>(&value)) {
      text = std::move(*string);
    } else {
      text = "(unreadable)";
    }
    entries.emplace_back(key != nullptr ? reinterpret_cast<const char*>(key) : "", std::move(text));
  }
  if (rc != SQLITE_DONE) Log::Warning("Preferences: cannot list settings: {}", sqlite3_errmsg(db_));
  return entries;
}

void Preferences::Write(const std::string& key, const Value& value) {
  if (set_ == nullptr) {
    Log::Warning("Preferences: no store; {} is not saved", key);
    return;
  }
  BindText(set_, 1, key);
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
    sqlite3_bind_int64(set_, 2, *number);
  } else if (const double* real = std::get_if<double>(&value)) {
    sqlite3_bind_double(set_, 2, *real);
  } else if (const std::string* text = std::get_if<std::string>(&value)) {
    BindText(set_, 2, *text);
  }
  Run(set_, "save " + key);
}

bool Preferences::Run(sqlite3_stmt* statement, const std::string& what) {
  StatementUse use(statement);
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE) return true;
  // Reported, not thrown: a setting that fails to save must not stop the game, but it must
  // not pass for saved either.
  Log::Warning("Preferences: could not {}: {}", what, sqlite3_errmsg(db_));
  return false;
}

}  // namespace platform
