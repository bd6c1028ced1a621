#pragma once

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class LogLevel { Debug, Info, Warning, Error };

/// The game's log: debug and warning lines go to standard error through spdlog.
/// Tests capture what is written with LogCapture.
class Log {
 public:
  static void Write(LogLevel level, const std::string& text);

  template <typename... Args>
  static void Debug(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Debug, fmt::format(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Info(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Warning(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Error(fmt::format_string<Args...> format, Args&&... args) {
    Write(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
  }

  /// Lowest level written to standard error (Info by default; captures see every level).
  static void SetConsoleLevel(LogLevel level);
  static LogLevel ConsoleLevel();
};

struct LogLine {
  LogLevel level;
  std::string text;
};

/// Records every log line written while it lives (they still reach the console).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  /// True when a line of this level has exactly this text.
  bool Contains(LogLevel level, const std::string& text) const;
  void Add(LogLevel level, const std::string& text);

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace platform
