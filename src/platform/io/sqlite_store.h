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
  /// The columns that hold what the player would miss ("key, value"): the rows of a damaged or
  /// unwritable file are read through them and copied into the store that takes its place.
  const char* kept;
};

/// Opens the store at `file`, creating its folders and the file as needed, in write-ahead-log
/// mode so every statement is committed at once. Every fallback is logged once, as a warning that
/// says what is wrong and how to mend it, and nothing readable is thrown away:
/// - a file that is damaged (not a database, failing its integrity check, a table of another
///   layout, a folder or a dangling link in its place) is moved aside (to
///   `<file>.damaged-<local time>`, with its journal) and a fresh store takes its place, holding
///   every row that could still be read from it;
/// - a file that can be read but not written (read-only file or folder, held by another program,
///   disk full) is left as it is: its rows are copied into an in-memory store, which takes this
///   session's changes;
/// - a file that may not be read at all (permissions) is left as it is and the store starts empty
///   in memory, as it does when `file` is empty or no file can be made.
/// `onDisk` tells whether the file itself was opened. Null only when not even an in-memory
/// database can be made.
sqlite3* OpenSqliteStore(const std::filesystem::path& file, const SqliteStoreTable& table, bool& onDisk);

}  // namespace platform
