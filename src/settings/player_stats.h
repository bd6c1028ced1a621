#pragma once

#include <cstdint>

#include "platform/core/date_time.h"

/// The little the game counts about its use, and the rule that decides when the rate screen is due.
class PlayerStats {
 public:
  /// Flight time of the current game in real seconds; memory only, 0 at program start.
  /// A write stores max(0, value).
  static float CurrentFlightTimeSec() { return currentFlightTimeSec_; }
  static void SetCurrentFlightTimeSec(float value) { currentFlightTimeSec_ = value > 0 ? value : 0; }

  /// The date of the first opening ("FirstOpeningDate", the locale's short date text). The first
  /// read on a fresh install stores today's date. A stored text that no longer parses (the
  /// locale changed) counts as absent: today's date is stored again.
  static platform::DateTime FirstOpeningDate();
  /// Stores the date only (the time of day is dropped).
  static void SetFirstOpeningDate(const platform::DateTime& date);

  /// 0 = not yet rated, 1 = rated ("RateScreenAlreadyShown", default 0).
  static std::int32_t RateScreenAlreadyShown();
  static void SetRateScreenAlreadyShown(std::int32_t value);

  /// More than a day since the first opening, not yet rated, and more than 25 s of flight.
  static bool NeedShowRateScreen();

 private:
  static inline float currentFlightTimeSec_ = 0;
};
