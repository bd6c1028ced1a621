#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/io/analytics_event.h"

namespace platform {

/// The game's event log: named events with one named int value each, kept on this machine in a
/// SQLite table, one row per event with the time it was logged.
///
/// Process-wide. Until one of the Open calls the log is in memory, so code that logs events (and
/// its unit tests) never touches the player's files by accident. Every event is committed at
/// once; a damaged file is moved aside and a fresh one started with the events that could still
/// be read from it, a file that can be read but not written is read into memory and this
/// session's events stay there, and when no file can be used the log stays in memory for the
/// session. Safe to call from any thread.
class Analytics {
 public:
  /// Logs into this file from now on, creating its folders and the file as needed.
  static void Open(const std::filesystem::path& file);
  /// Logs into a new, empty in-memory log.
  static void OpenInMemory();
  /// Opens DefaultFile(), or an in-memory log (with a warning) when there is no data folder.
  static void OpenDefault();
  /// `analytics.db` in the DataFolder(); nothing when there is none.
  static std::optional<std::filesystem::path> DefaultFile();
  /// The log's file; empty when in memory.
  static std::filesystem::path File();

  /// Records the event, unless collection is disabled. A failure to record is logged, not thrown.
  static void LogEvent(const std::string& name, const std::string& parameterName, int value);
  /// Every event in the log (earlier sessions' included when on file), in logging order.
  static std::vector<AnalyticsEvent> Events();
  /// (name, parameter, number of events) for each name and parameter, sorted by name, then parameter.
  static std::vector<std::tuple<std::string, std::string, int>> Counts();

  enum class DependencyStatus { Available, Unavailable };
  /// Checks, on a worker thread, that the event log can be written (a write in a transaction
  /// that is rolled back), then calls `done` on that thread with the result. The game's only
  /// use of it is to enable collection, which is safe from any thread.
  static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);
  /// Waits for a check under way (tests, shutdown).
  static void WaitForDependencyCheck();

  /// While disabled, LogEvent records nothing. Enabled from the start; the game disables it
  /// until its start-up check has completed.
  static void SetCollectionEnabled(bool enabled);
  static bool CollectionEnabled();
};

}  // namespace platform
