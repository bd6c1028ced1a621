#include "platform/io/preferences.h"

#include <sqlite3.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/io/data_folder.h"
#include "platform/core/log.h"
#include "platform/io/sqlite_store.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// `value` has no declared type on purpose: with no type affinity SQLite keeps every value in
// the storage class it was written with (INTEGER, REAL or TEXT), which is the value's type.
constexpr SqliteStoreTable kTable = {
    "Preferences", "settings", "preferences",
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)",
    "key TEXT 1;value  0;", "key, value"};
constexpr const char* kGet = "SELECT value FROM preferences WHERE key = ?1";
constexpr const char* kSet =
    "INSERT INTO preferences (key, value) VALUES (?1, ?2) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";
// Only text keys: the game writes no other, and a key of another type (a blob, written by another
// program or left by damage) could be listed but never found by its name.
constexpr const char* kEntries = "SELECT key, value FROM preferences WHERE typeof(key) = 'text' ORDER BY key";

// Closing waits this long for a busy file: it is the last chance to save what is waiting, and no
// frame is stalled by it.
constexpr int kClosingBusyTimeoutMs = 2000;

std::unique_ptr<Preferences>& CurrentSlot() {
  // Made after the log, so that at exit the store is closed (saving or reporting what is still
  // waiting) while the log is still there.
  static std::unique_ptr<Preferences>& current = []() -> std::unique_ptr<Preferences>& {
    Log::Write(LogLevel::Debug, "preferences: the store is ready");
    static std::unique_ptr<Preferences> slot;
    return slot;
  }();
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

// A stored number as a float, when it is one without loss. Values this class wrote always are;
// anything else (written by hand into the file) may overflow the conversion or vanish into 0.
std::optional<float> AsFloat(double value) {
  if (std::isnan(value) || (std::isfinite(value) && std::fabs(value) > FLT_MAX)) return {};
  const float single = static_cast<float>(value);
  if (single == 0 && value != 0) return {};
  return single;
}

// The whole text as a number of type T, or nothing (no blanks, no trailing characters).
template <typename T>
std::optional<T> Parse(const std::string& text) {
  T number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  return number;
}

// A value as Preferences keeps it: absent type, INTEGER, REAL or TEXT.
using Stored = std::variant<std::monostate, std::int64_t, double, std::string>;

std::optional<int> AsInt(const Stored& value) {
  std::optional<std::int64_t> whole;
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) whole = *number;
  if (const double* real = std::get_if<double>(&value)) {
    // 2.0 is the int 2; 2.5 is not an int at all. The bounds keep the conversion defined.
    if (std::trunc(*real) == *real && std::fabs(*real) <= 2147483648.0) whole = static_cast<std::int64_t>(*real);
  }
  if (const std::string* text = std::get_if<std::string>(&value)) whole = Parse<std::int64_t>(*text);
  if (whole && *whole >= std::numeric_limits<int>::min() && *whole <= std::numeric_limits<int>::max()) {
    return static_cast<int>(*whole);
  }
  return {};
}

std::optional<float> AsFloat(const Stored& value) {
  if (const double* real = std::get_if<double>(&value)) return AsFloat(*real);
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
    // Exact only when the float holds every digit of the integer: 16777217 is not a float.
    const float single = static_cast<float>(*number);
    if (std::fabs(single) < 9.2e18f && static_cast<std::int64_t>(single) == *number) return single;
    return {};
  }
  if (const std::string* text = std::get_if<std::string>(&value)) {
    std::optional<double> number = Parse<double>(*text);
    if (number && std::isfinite(*number)) return AsFloat(*number);
  }
  return {};
}

// A value as text: numbers in the shortest form that reads back as the same value. Nothing for a
// value of a type this class never writes.
std::optional<std::string> AsText(const Stored& value) {
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const double* real = std::get_if<double>(&value)) {
    // 0.1f shows as "0.1", not 0.100000001.
    std::optional<float> single = AsFloat(*real);
    return single ? fmt::format("{}", *single) : fmt::format("{}", *real);
  }
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  return {};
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
  wanted_ = file;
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
  if (db_ != nullptr && (!unsaved_.empty() || unsavedDeleteAll_)) {
    sqlite3_busy_timeout(db_, kClosingBusyTimeoutMs);
    std::string error;
    const std::string waiting = UnsavedList();
    if (Save(error)) {
      Log::Info("Preferences: saved the changes that were waiting ({})", waiting);
    } else {
      Log::Error("Preferences: could not save {} before closing ({}); these changes are lost", waiting, error);
    }
  }
  unsaved_.clear();
  unsavedDeleteAll_ = false;
  for (sqlite3_stmt** statement : {&get_, &set_, &delete_, &deleteAll_, &entries_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  file_.clear();
}

std::optional<Preferences::Value> Preferences::Find(const std::string& key) {
  if (auto change = unsaved_.find(key); change != unsaved_.end()) return change->second;
  if (unsavedDeleteAll_ || get_ == nullptr) return {};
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
  if (std::optional<int> number = AsInt(*value)) return *number;
  Log::Debug("Preferences: {} is not an int; using the default", key);
  return fallback;
}

float Preferences::GetFloat(const std::string& key, float fallback) {
  std::optional<Value> value = Find(key);
  if (!value) return fallback;
  if (std::optional<float> number = AsFloat(*value)) return *number;
  Log::Debug("Preferences: {} is not a float; using the default", key);
  return fallback;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
  std::optional<Value> value = Find(key);
  if (!value) return fallback;
  if (std::optional<std::string> text = AsText(*value)) return std::move(*text);
  Log::Debug("Preferences: {} is not a string; using the default", key);
  return fallback;
}

void Preferences::SetInt(const std::string& key, int value) { Change(key, std::int64_t{value}); }

void Preferences::SetFloat(const std::string& key, float value) {
  // SQLite stores NaN as NULL, so it cannot come back as a float; a NaN setting is a bug upstream.
  if (std::isnan(value)) {
    Log::Warning("Preferences: refused to save NaN for {}", key);
    return;
  }
  // float -> double is exact, SQLite keeps the 8-byte double as is, double -> float is exact again.
  Change(key, static_cast<double>(value));
}

void Preferences::SetString(const std::string& key, const std::string& value) { Change(key, value); }

bool Preferences::HasKey(const std::string& key) { return Find(key).has_value(); }

void Preferences::DeleteKey(const std::string& key) { Change(key, std::nullopt); }

void Preferences::DeleteAll() {
  if (db_ == nullptr) return;
  const std::string earlier = UnsavedList();
  const bool waiting = unsavedDeleteAll_;
  unsaved_.clear();
  unsavedDeleteAll_ = true;
  if (batches_ == 0) SaveChange("the deletion of all settings", earlier, waiting);
}

std::vector<std::pair<std::string, std::string>> Preferences::Entries() {
  std::map<std::string, std::string> entries;
  if (entries_ != nullptr && !unsavedDeleteAll_) {
    StatementUse use(entries_);
    int rc;
    while ((rc = sqlite3_step(entries_)) == SQLITE_ROW) {
      // The whole key, a zero byte in it included, so that it is found again by what is listed.
      const Value key = ReadColumn(entries_, 0);
      entries[std::get<std::string>(key)] = AsText(ReadColumn(entries_, 1)).value_or("(unreadable)");
    }
    if (rc != SQLITE_DONE) Log::Warning("Preferences: cannot list settings: {}", sqlite3_errmsg(db_));
  }
  for (const auto& [key, value] : unsaved_) {
    if (value) {
      entries[key] = AsText(*value).value_or("(unreadable)");
    } else {
      entries.erase(key);
    }
  }
  return {entries.begin(), entries.end()};
}

std::vector<std::string> Preferences::UnsavedKeys() const {
  std::vector<std::string> keys;
  if (unsavedDeleteAll_) keys.push_back("*");
  for (const auto& change : unsaved_) keys.push_back(change.first);
  return keys;
}

std::string Preferences::UnsavedList() const {
  std::string list;
  if (unsavedDeleteAll_) list = "the deletion of all settings";
  for (const auto& change : unsaved_) list += (list.empty() ? "" : ", ") + change.first;
  return list;
}

void Preferences::Change(const std::string& key, std::optional<Value> value) {
  if (db_ == nullptr) {
    Log::Warning("Preferences: no store; {} is not saved", key);
    return;
  }
  if (batches_ > 0) {
    unsaved_.insert_or_assign(key, std::move(value));
    return;
  }
  const std::string earlier = UnsavedList();
  const bool waiting = unsaved_.contains(key);
  unsaved_.insert_or_assign(key, std::move(value));
  SaveChange(key, earlier, waiting);
}

Preferences::Batch::Batch(Preferences& store) : store_(store) {
  if (store_.batches_++ == 0) store_.unsavedBeforeBatch_ = store_.UnsavedList();
}

Preferences::Batch::~Batch() {
  if (--store_.batches_ > 0 || store_.db_ == nullptr) return;
  store_.SaveChange(store_.UnsavedList(), store_.unsavedBeforeBatch_, false);
}

void Preferences::SaveChange(const std::string& what, const std::string& earlier, bool waiting) {
  std::string error;
  if (Save(error)) {
    if (!earlier.empty()) Log::Info("Preferences: saved the changes that were waiting ({})", earlier);
    return;
  }
  // Reported, not thrown: a setting that fails to save must not stop the game, nor be lost while
  // it runs, nor pass for saved. Said once per setting, not at every frame of a dragged slider.
  if (!waiting) {
    Log::Warning("Preferences: could not save {}: {}. It is not yet on disk: the game uses it while it runs and "
                 "saves it with the next change or when it closes",
                 what, error);
  }
}

bool Preferences::Save(std::string& error) {
  if (unsaved_.empty() && !unsavedDeleteAll_) return true;
  auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  // One transaction: what was waiting and the new change reach the disk together or not at all.
  bool ok = exec("BEGIN IMMEDIATE");
  if (ok && unsavedDeleteAll_) ok = Step(deleteAll_);
  for (const auto& [key, value] : unsaved_) {
    if (!ok) break;
    sqlite3_stmt* statement = value ? set_ : delete_;
    BindText(statement, 1, key);
    if (value) {
      if (const std::int64_t* number = std::get_if<std::int64_t>(&*value)) {
        sqlite3_bind_int64(statement, 2, *number);
      } else if (const double* real = std::get_if<double>(&*value)) {
        sqlite3_bind_double(statement, 2, *real);
      } else if (const std::string* text = std::get_if<std::string>(&*value)) {
        BindText(statement, 2, *text);
      }
    }
    ok = Step(statement);
  }
  if (ok) ok = exec("COMMIT");
  if (!ok) {
    error = sqlite3_errmsg(db_);
    if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
    return false;
  }
  unsaved_.clear();
  unsavedDeleteAll_ = false;
  return true;
}

bool Preferences::Step(sqlite3_stmt* statement) {
  StatementUse use(statement);
  return sqlite3_step(statement) == SQLITE_DONE;
}

}  // namespace platform
