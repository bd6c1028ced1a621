#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/date_time.h"

namespace platform {

/// The player's local date and time, and dates as the player's locale writes them.
/// Tests can stop the clock at a chosen moment and move it by hand.
class LocalClock {
 public:
  /// The local time now, or the test clock's time while one is set.
  static DateTime Now();
  /// Stops the clock at this moment until UseRealTime.
  static void SetFake(const DateTime& now);
  /// Moves the test clock (days and hours convert implicitly); starts it at the real time
  /// when none is set.
  static void AdvanceFake(std::chrono::seconds step);
  static void UseRealTime();
  static bool IsFake();

  /// Makes date texts follow the player's locale (LC_TIME from the environment); until then the
  /// C library's "C" locale is used. Process-wide: call once at startup.
  static void UseDeviceLocale();
  /// The locale's short date (strftime "%x"): day, month and year, no time of day.
  /// In the "C" locale that is "12/31/24", whose two-digit year only reads back for 1969-2068.
  static std::string ShortDateText(const DateTime& time);
  /// Reads a short date in the current locale (strptime "%x"), else "YYYY-MM-DD". The result is
  /// that date at 00:00. Nothing when the text is not a date, which callers treat as no date.
  static std::optional<DateTime> ParseShortDate(const std::string& text);
  /// "YYYY-MM-DD": the same in every locale, so it is what to store when a date must read back.
  static std::string IsoDateText(const DateTime& time);
};

}  // namespace platform
