#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

/// The player's settings: int, float and string values by key, kept in one SQLite file.
///
/// Each value keeps the type it was written with. Reading a key with another type's getter
/// returns the fallback, as if the key were absent: a setting whose meaning changed between
/// versions then falls back to its default instead of being reinterpreted.
///
/// Every write is committed at once, so nothing is lost when the game is killed. A store file
/// that cannot be read is moved aside and replaced by a fresh one; when no file can be used at
/// all the store lives in memory for the session. Either way the game goes on with defaults.
///
/// Not thread-safe: the game uses it from the main thread only.
class Preferences {
 public:
  /// The store the game uses. Until one of the Open calls below it is an empty in-memory store,
  /// so code that reads settings (and its unit tests) never touches the player's files by
  /// accident. The object stays the same across Open calls: only its contents change.
  static Preferences& Current();
  /// Makes the store at this file current, creating its folders and the file as needed.
  static void Open(const std::filesystem::path& file);
  /// Opens DefaultFile(), or an in-memory store (with a warning) when there is no data folder.
  static void OpenDefault();
  /// Makes an empty in-memory store current.
  static void OpenInMemory();
  /// `preferences.db` in the DataFolder(); nothing when there is none.
  static std::optional<std::filesystem::path> DefaultFile();

  /// An empty store in memory.
  Preferences();
  /// The store at this file (see Open).
  explicit Preferences(const std::filesystem::path& file);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  int GetInt(const std::string& key, int fallback = 0);
  float GetFloat(const std::string& key, float fallback = 0);
  std::string GetString(const std::string& key, const std::string& fallback = "");
  void SetInt(const std::string& key, int value);
  /// Floats read back bit for bit. NaN is refused with a warning (the old value stays).
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  /// Every key with its value as text, sorted by key.
  std::vector<std::pair<std::string, std::string>> Entries();

  /// True when nothing is written to disk (in-memory store, or the file could not be used).
  bool IsInMemory() const { return file_.empty(); }
  /// The store's file; empty when in memory.
  const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

  void Connect(const std::filesystem::path& file);
  void Disconnect();
  /// Nothing when the key is absent; monostate when its value is of a type this class never writes.
  std::optional<Value> Find(const std::string& key);
  static Value ReadColumn(sqlite3_stmt* statement, int column);
  void Write(const std::string& key, const Value& value);
  bool Run(sqlite3_stmt* statement, const std::string& what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* entries_ = nullptr;
  std::filesystem::path file_;
};

}  // namespace platform
