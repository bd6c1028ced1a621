/*
 * Checks the calendar arithmetic of DateTime: differences in days, conversion to local seconds and
 * back, and validity. The tables lean on month ends, leap years and midnight, where carrying from
 * one field to the next matters.
 */
#include "platform/core/date_time.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DateTimeTest, DaysBetweenCountsCalendarDaysAndFractions) {
  struct Case {
    DateTime later;
    DateTime earlier;
    double days;
  };
  // Fields left out stand for midnight, so 1 January 2024 less noon on 31 December is 0.5. A later
  // day that comes first in time gives a negative result, as in the last case.
  const Case cases[] = {
      {{2024, 5, 1, 8, 30, 0}, {2024, 5, 1, 8, 30, 0}, 0.0},
      {{2024, 5, 1, 18, 0, 0}, {2024, 5, 1, 6, 0, 0}, 0.5},
      {{2024, 5, 2, 0, 0, 0}, {2024, 5, 1, 23, 0, 0}, 1.0 / 24},
      {{2024, 3, 1}, {2024, 2, 28}, 2.0},  // through 29 February
      {{2023, 3, 1}, {2023, 2, 28}, 1.0},
      {{2024, 1, 1}, {2023, 12, 31, 12, 0, 0}, 0.5},
      {{2025, 1, 1}, {2024, 1, 1}, 366.0},
      {{2024, 3, 31, 12, 0, 0}, {2024, 3, 30, 12, 0, 0}, 1.0},  // a common daylight-saving night
      {{2024, 5, 1}, {2024, 5, 3}, -2.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DaysBetween(c.later, c.earlier), c.days) << c.later << " - " << c.earlier;
  }
}

TEST(DateTimeTest, LocalSecondsRoundTripAcrossBoundaries) {
  for (const DateTime& time : {DateTime{2024, 2, 29, 23, 59, 59}, DateTime{1999, 12, 31, 0, 0, 1},
                               DateTime{1969, 7, 20, 20, 17, 40}, DateTime{2100, 3, 1}}) {
    EXPECT_EQ(DateTime::FromLocalSeconds(time.ToLocalSeconds()), time);
  }
  // 23:00 plus two hours passes midnight into 29 February, which exists only because 2024 is a
  // leap year.
  EXPECT_EQ(DateTime::FromLocalSeconds(DateTime{2024, 2, 28, 23, 0, 0}.ToLocalSeconds() + std::chrono::hours{2}),
            (DateTime{2024, 2, 29, 1, 0, 0}));
}

TEST(DateTimeTest, IsValidRejectsDatesThatDoNotExist) {
  EXPECT_TRUE((DateTime{2024, 2, 29}.IsValid()));
  EXPECT_TRUE((DateTime{2023, 12, 31, 23, 59, 59}.IsValid()));
  // Each entry breaks a single field and keeps the others in range, so no other field can account
  // for the rejection.
  for (const DateTime& bad : {DateTime{2023, 2, 29}, DateTime{2024, 4, 31}, DateTime{2024, 13, 1},
                              DateTime{2024, 0, 1}, DateTime{2024, 1, 0}, DateTime{2024, -1, 5},
                              DateTime{2024, 1, 1, 24, 0, 0}, DateTime{2024, 1, 1, 0, 60, 0},
                              DateTime{2024, 1, 1, 0, 0, -1}}) {
    EXPECT_FALSE(bad.IsValid()) << bad;
  }
}

}  // namespace
}  // namespace platform
