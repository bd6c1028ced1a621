#pragma once

#include <filesystem>

struct sqlite3;

namespace platform {

/// The one table a small local store of the game keeps in its SQLite file.
struct SqliteStoreTable {
  /// Starts every log line about the store ("Preferences").
  const char* owner;
  /// What the store holds, for log lines ("settings").
  const char* contents;
  const char* name;
  /// A CREATE TABLE IF NOT EXISTS statement for the table.
  const char* create;
  /// The table's columns as pragma_table_info lists them, "name type pk;" each: a table of this
  /// name with other columns is not ours.
  const char* columns;
};

/// Opens the store at `file`, creating its folders and the file as needed, in write-ahead-log
/// mode so every statement is committed at once. A file that is not a database or holds another
/// table is moved aside (to `<file>.damaged-<local time>`, with its journal) and a fresh one takes
/// its place. When the file cannot be used at all (busy, read-only, no folder), and when `file` is
/// empty, the store lives in memory. Every fallback is logged as a warning. `onDisk` tells which
/// one was opened. Null only when not even an in-memory database can be made.
sqlite3* OpenSqliteStore(const std::filesystem::path& file, const SqliteStoreTable& table, bool& onDisk);

}  // namespace platform
