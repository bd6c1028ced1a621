#include "platform/preferences.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/sqlite_store.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// `value` has no declared type on purpose: with no type affinity SQLite keeps every value in
// the storage class it was written with (INTEGER, REAL or TEXT), which is the value's type.
constexpr SqliteStoreTable kTable = {
    "Preferences", "settings", "preferences",
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)",
    "key TEXT 1;value  0;"};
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
  if (std::optional<fs::path> folder = DataFolder()) return *folder / "preferences.db";
  return {};
}

Preferences::Preferences() { Connect({}); }

Preferences::Preferences(const std::filesystem::path& file) { Connect(file); }

Preferences::~Preferences() { Disconnect(); }

void Preferences::Connect(const std::filesystem::path& file) {
  Disconnect();
  bool onDisk = false;
  db_ = OpenSqliteStore(file, kTable, onDisk);
  if (db_ == nullptr) return;
  // Prepared once for the life of the connection: reads are a bind and a step.
  sqlite3_stmt** targets[] = {&get_, &set_, &delete_, &deleteAll_, &entries_};
  const char* sql[] = {kGet, kSet, kDelete, kDeleteAll, kEntries};
  for (std::size_t i = 0; i < std::size(sql); ++i) {
    if (sqlite3_prepare_v3(db_, sql[i], -1, SQLITE_PREPARE_PERSISTENT, targets[i], nullptr) != SQLITE_OK) {
      // The table was just checked, so only a lack of memory gets here; the store then keeps nothing.
      Log::Error("Preferences: cannot prepare the store's statements ({}); settings are not kept",
                 sqlite3_errmsg(db_));
      Disconnect();
      return;
    }
  }
  if (onDisk) file_ = file;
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
