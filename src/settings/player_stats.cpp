/*
 * Keeps the first opening date and the rated flag in the preference store, and combines them with
 * the flight time in memory to decide whether the rate screen is due.
 */
#include "settings/player_stats.h"

#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"

using platform::DateTime;
using platform::LocalClock;
using platform::Preferences;

namespace {
constexpr const char* kFirstOpeningDate = "FirstOpeningDate";
constexpr const char* kRateScreenAlreadyShown = "RateScreenAlreadyShown";
}  // namespace

DateTime PlayerStats::FirstOpeningDate() {
  Preferences& store = Preferences::Current();
  if (!store.HasKey(kFirstOpeningDate)) SetFirstOpeningDate(LocalClock::Now());
  const std::string text = store.GetString(kFirstOpeningDate);
  if (std::optional<DateTime> date = LocalClock::ParseShortDate(text)) return *date;
  // Written under another locale, say: start counting from today rather than fail the rule.
  platform::Log::Warning("stored first opening date \"{}\" does not parse; using today", text);
  SetFirstOpeningDate(LocalClock::Now());
  // Read back from the store so the caller gets the date as later calls will; the current time
  // serves if even the fresh text does not parse.
  return LocalClock::ParseShortDate(store.GetString(kFirstOpeningDate)).value_or(LocalClock::Now());
}

void PlayerStats::SetFirstOpeningDate(const DateTime& date) {
  Preferences::Current().SetString(kFirstOpeningDate, LocalClock::ShortDateText(date));
}

std::int32_t PlayerStats::RateScreenAlreadyShown() {
  return Preferences::Current().GetInt(kRateScreenAlreadyShown, 0);
}

void PlayerStats::SetRateScreenAlreadyShown(std::int32_t value) {
  Preferences::Current().SetInt(kRateScreenAlreadyShown, value);
}

bool PlayerStats::NeedShowRateScreen() {
  // Asked before the other conditions, so the first check on a fresh install also stores the date.
  const DateTime first = FirstOpeningDate();
  // Strictly more than one day: a difference of exactly 1.0 is not enough.
  if (!(platform::DaysBetween(LocalClock::Now(), first) > 1.0)) return false;
  if (RateScreenAlreadyShown() != 0) return false;
  return CurrentFlightTimeSec() > 25.0f;
}
