/*
 * Sends each log line to standard error through one shared spdlog logger, then to every live
 * LogCapture. Only the logger filters by level, so by default a Debug line stays off the console
 * yet is still captured. Captures join a mutex-guarded list when constructed and leave it when
 * destroyed.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace platform {
namespace {

struct LogState {
  std::shared_ptr<spdlog::logger> console;
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  LogLevel consoleLevel = LogLevel::Info;

  LogState() {
    console = spdlog::stderr_color_mt("dronesim");
    console->set_pattern("[%l] %v");
    console->set_level(spdlog::level::info);
  }
};

// Built once, on first use, even when threads race; spdlog throws on a second logger of the same
// name.
LogState& State() {
  static LogState state;
  return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void Log::Write(LogLevel level, const std::string& text) {
  LogState& state = State();
  state.console->log(ToSpd(level), text);
  // Held through the loop, so a capture being destroyed on another thread waits until its Add
  // returns. Lock order: this mutex, then the capture's own.
  std::lock_guard lock(state.mutex);
  for (LogCapture* capture : state.captures) capture->Add(level, text);
}

void Log::SetConsoleLevel(LogLevel level) {
  LogState& state = State();
  state.console->set_level(ToSpd(level));
  state.consoleLevel = level;
}

LogLevel Log::ConsoleLevel() { return State().consoleLevel; }

LogCapture::LogCapture() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.captures.push_back(this);
}

LogCapture::~LogCapture() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  std::erase(state.captures, this);
}

void LogCapture::Add(LogLevel level, const std::string& text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, text});
}

std::vector<LogLine> LogCapture::Lines() const {
  // The copy is made under the lock, so callers can walk it while other threads keep logging.
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::Contains(LogLevel level, const std::string& text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text == text; });
}

}  // namespace platform
