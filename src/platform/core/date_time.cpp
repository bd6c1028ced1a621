/*
 * Puts calendar fields on a single count of local seconds and back, so that differences across
 * months and leap years are plain subtraction. DaysBetween is built on ToLocalSeconds, and
 * FromLocalSeconds undoes it for a real date and time.
 */
#include "platform/core/date_time.h"

#include <fmt/format.h>

#include <ostream>

namespace platform {

namespace chrono = std::chrono;

bool DateTime::IsValid() const {
  chrono::year_month_day date{chrono::year{year}, chrono::month{static_cast<unsigned>(month)},
                              chrono::day{static_cast<unsigned>(day)}};
  // month and day are checked as ints first: a negative one would wrap into range as unsigned.
  return month >= 1 && day >= 1 && date.ok() && hour >= 0 && hour < 24 && minute >= 0 &&
         minute < 60 && second >= 0 && second < 60;
}

chrono::local_seconds DateTime::ToLocalSeconds() const {
  chrono::local_days date{chrono::year{year} / chrono::month{static_cast<unsigned>(month)} /
                          chrono::day{static_cast<unsigned>(day)}};
  return date + chrono::hours{hour} + chrono::minutes{minute} + chrono::seconds{second};
}

DateTime DateTime::FromLocalSeconds(chrono::local_seconds time) {
  // Rounding down to the earlier day keeps the clock part from going negative before 1970: -1 s
  // falls on day -1 with 86399 s left, giving 1969-12-31 23:59:59.
  chrono::local_days date = chrono::floor<chrono::days>(time);
  chrono::year_month_day ymd{date};
  chrono::hh_mm_ss clock{time - date};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

double DaysBetween(const DateTime& later, const DateTime& earlier) {
  // From 2024-02-28 18:00 to 2024-03-01 06:00 is 129600 s, so the result is 1.5, leap day
  // included.
  chrono::seconds difference = later.ToLocalSeconds() - earlier.ToLocalSeconds();
  return chrono::duration<double, chrono::days::period>(difference).count();
}

std::ostream& operator<<(std::ostream& out, const DateTime& time) {
  return out << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", time.year, time.month, time.day,
                            time.hour, time.minute, time.second);
}

}  // namespace platform
