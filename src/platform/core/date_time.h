#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace platform {

/// A wall-clock date and time in the player's time zone, to the second.
/// Fields hold a real calendar date (see IsValid); arithmetic goes through ToLocalSeconds.
struct DateTime {
  int year = 1970;
  int month = 1;  ///< 1..12
  int day = 1;    ///< 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  /// True for an existing calendar date with a time of day in range.
  bool IsValid() const;
  /// The same date at 00:00.
  DateTime StartOfDay() const { return {year, month, day}; }
  /// Seconds on the local calendar. Days here are always 24 hours long: a daylight-saving
  /// change does not make "one day later" 23 or 25 hours.
  std::chrono::local_seconds ToLocalSeconds() const;
  static DateTime FromLocalSeconds(std::chrono::local_seconds time);

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

/// `later - earlier` in days, with the time of day as a fraction (12 hours is 0.5).
/// Negative when `later` is in fact earlier.
double DaysBetween(const DateTime& later, const DateTime& earlier);

/// "2024-02-29 13:05:00", for logs and test failures.
std::ostream& operator<<(std::ostream& out, const DateTime& time);

}  // namespace platform
