#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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
/// Each value keeps the type it was written with. A getter also reads a value of another type
/// when it converts without loss: 1 or "40.3" as a float, 2.0 or "7" as an int, any number as a
/// string. Anything else (1.5 as an int, "fast" as a float) returns the fallback, as if the key
/// were absent.
///
/// Every write is committed at once, so nothing is lost when the game is killed. A write that
/// cannot be committed (the file busy for longer than a frame may wait, the disk full) is kept in
/// memory, where reads see it, and saved with the next write or when the store is closed; the log
/// says it is not on disk yet. A damaged store file is moved aside and replaced by a fresh one
/// holding what could still be read from it; a file that can be read but not written is read
/// into memory and this session's changes stay there; when no file can be used at all the store
/// lives in memory for the session. Either way the game goes on.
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

  /// Keys whose last change could not be committed yet, sorted; "*" stands for a DeleteAll.
  std::vector<std::string> UnsavedKeys() const;

  /// While one is alive, writes to the store wait in memory (reads see them); when the last one
  /// ends they are committed in one transaction, so a kill never leaves half of them on disk.
  /// For settings that only make sense together, such as a transmitter's axis mapping.
  class Batch {
   public:
    explicit Batch(Preferences& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Preferences& store_;
  };

  /// True when nothing is written to disk (in-memory store, or the file could not be written).
  bool IsInMemory() const { return file_.empty(); }
  /// The store's file; empty when in memory.
  const std::filesystem::path& File() const { return file_; }
  /// The file the store was opened on, also when it could not be written and the store lives in
  /// memory instead; empty for a store opened in memory on purpose.
  const std::filesystem::path& WantedFile() const { return wanted_; }

 private:
  using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

  void Connect(const std::filesystem::path& file);
  /// Saves what is unsaved (waiting as long as closing allows), then closes the connection.
  void Disconnect();
  /// Nothing when the key is absent; monostate when its value is of a type this class never writes.
  std::optional<Value> Find(const std::string& key);
  static Value ReadColumn(sqlite3_stmt* statement, int column);
  /// Sets (a value) or deletes (nothing) one key, then saves.
  void Change(const std::string& key, std::optional<Value> value);
  /// Commits every unsaved change and logs the outcome: `what` names the change just made,
  /// `earlier` lists what was unsaved before it, `waiting` tells whether it was among them.
  void SaveChange(const std::string& what, const std::string& earlier, bool waiting);
  /// Commits every unsaved change in one transaction; on failure keeps them and says why.
  bool Save(std::string& error);
  bool Step(sqlite3_stmt* statement);
  std::string UnsavedList() const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* entries_ = nullptr;
  std::filesystem::path file_;
  std::filesystem::path wanted_;
  /// Changes not on disk yet, by key: the new value, or nothing for a deleted key. Reads look
  /// here first.
  std::map<std::string, std::optional<Value>> unsaved_;
  /// A DeleteAll not on disk yet: what the file holds does not count until it is.
  bool unsavedDeleteAll_ = false;
  /// Batches alive, and what was unsaved before the first of them began.
  int batches_ = 0;
  std::string unsavedBeforeBatch_;
};

}  // namespace platform
