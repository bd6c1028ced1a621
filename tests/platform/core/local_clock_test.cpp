/*
 * Tests the process-wide clock, which either follows the system or stands at a time set by hand,
 * and the date texts made from its times. The fixture fixes the locale and the real clock around
 * each test, since both are global state that would leak into the next. The clock tests move
 * between real and fake time; the text tests write a date, parse it back and expect midnight of
 * the same day.
 */
#include "platform/core/local_clock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Every test starts on the real clock in the C locale and leaves things that way.
class LocalClockTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null locale only asks for the current one. The returned string belongs to the C library
    // and a later setlocale may overwrite it, so it is copied before the switch to "C".
    const char* locale = std::setlocale(LC_TIME, nullptr);
    savedLocale = locale != nullptr ? locale : "C";
    std::setlocale(LC_TIME, "C");
    LocalClock::UseRealTime();
  }
  void TearDown() override {
    LocalClock::UseRealTime();
    std::setlocale(LC_TIME, savedLocale.c_str());
  }

  std::string savedLocale;
};

TEST_F(LocalClockTest, RealTimeIsTheSystemsLocalTime) {
  EXPECT_FALSE(LocalClock::IsFake());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  DateTime system{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  DateTime clock = LocalClock::Now();
  EXPECT_TRUE(clock.IsValid());
  // The two clocks are read moments apart, so the difference in days is turned into seconds and
  // given five seconds of leeway.
  EXPECT_LT(std::fabs(DaysBetween(clock, system)) * 86400, 5.0) << clock << " vs " << system;
}

TEST_F(LocalClockTest, FakeClockStandsStillMovesByHandAndGivesWayToRealTime) {
  LocalClock::SetFake({2023, 12, 31, 18, 0, 0});
  EXPECT_TRUE(LocalClock::IsFake());
  EXPECT_EQ(LocalClock::Now(), (DateTime{2023, 12, 31, 18, 0, 0}));
  EXPECT_EQ(LocalClock::Now(), (DateTime{2023, 12, 31, 18, 0, 0}));  // does not tick by itself

  LocalClock::AdvanceFake(12h);
  EXPECT_EQ(LocalClock::Now(), (DateTime{2024, 1, 1, 6, 0, 0}));
  // From 1 January, 31 days lead to 1 February and the other 28 to 29 February.
  LocalClock::AdvanceFake(std::chrono::days{59});
  EXPECT_EQ(LocalClock::Now(), (DateTime{2024, 2, 29, 6, 0, 0}));
  // Negative steps are allowed: 06:00 less seven hours and one second is 22:59:59 on the day
  // before.
  LocalClock::AdvanceFake(-7h - 1s);
  EXPECT_EQ(LocalClock::Now(), (DateTime{2024, 2, 28, 22, 59, 59}));

  LocalClock::UseRealTime();
  EXPECT_FALSE(LocalClock::IsFake());
  EXPECT_GT(DaysBetween(LocalClock::Now(), {2024, 2, 28, 22, 59, 59}), 1.0);  // the machine's real date is later
}

TEST_F(LocalClockTest, AdvanceWithoutFakeStartsFromTheRealTime) {
  DateTime before = LocalClock::Now();
  LocalClock::AdvanceFake(std::chrono::days{3});
  ASSERT_TRUE(LocalClock::IsFake());
  double days = DaysBetween(LocalClock::Now(), before);
  // The fake time starts from a reading taken after `before`, so the difference is three days plus
  // whatever passed between the two, with five seconds allowed.
  EXPECT_GE(days, 3.0);
  EXPECT_LT(days, 3.0 + 5.0 / 86400);
}

TEST_F(LocalClockTest, ShortDateInTheCLocaleHasNoTimeOfDay) {
  struct Case {
    DateTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2023, 12, 31}, "12/31/23"},
      {{2024, 2, 29, 23, 59, 59}, "02/29/24"},
      {{2000, 1, 1, 12, 0, 0}, "01/01/00"},
      {{1999, 7, 4}, "07/04/99"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalClock::ShortDateText(c.time), c.text) << c.time;
}

TEST_F(LocalClockTest, ShortDateReadsBackAsThatDayAtMidnight) {
  // Two digits leave the century open: by the POSIX rule 69 to 99 mean 1969 to 1999 and 00 to 68
  // mean 2000 to 2068. These years stay inside that window, with 2068 as its last.
  for (const DateTime& time : {DateTime{2023, 12, 31, 23, 59, 59}, DateTime{2024, 2, 29, 8, 15, 0},
                               DateTime{2000, 2, 29}, DateTime{2024, 1, 1}, DateTime{1970, 6, 15, 1, 2, 3},
                               DateTime{2068, 12, 31}}) {
    std::string text = LocalClock::ShortDateText(time);
    std::optional<DateTime> parsed = LocalClock::ParseShortDate(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, time.StartOfDay()) << text;
  }
}

TEST_F(LocalClockTest, IsoDateIsTheSecondChanceAndReadsBackForAnyYear) {
  // 1960 and 2100 fall outside the two-digit window, where 60 would read as 2060 and 00 as 2000.
  // The four-digit form keeps them apart, and ParseShortDate takes it too.
  for (const DateTime& time : {DateTime{1960, 2, 29}, DateTime{2024, 12, 31, 22, 0, 0}, DateTime{2100, 2, 28}}) {
    std::string text = LocalClock::IsoDateText(time);
    std::optional<DateTime> parsed = LocalClock::ParseShortDate(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(*parsed, time.StartOfDay()) << text;
  }
  EXPECT_EQ(LocalClock::IsoDateText({2024, 2, 29, 13, 0, 0}), "2024-02-29");
}

TEST_F(LocalClockTest, TextThatIsNotADateGivesNothing) {
  for (const std::string text : {"", "   ", "garbage", "12/31", "13/01/24", "02/30/24", "02/29/23",
                                 "12/31/24 and more", "2023-02-29", "2024-13-01", "2024-1-05",
                                 "+2024-01-05", "2024-01-05T10:00", "2024/01/05"}) {
    EXPECT_EQ(LocalClock::ParseShortDate(text), std::nullopt) << '"' << text << '"';
  }
  // The length 13 counts the eight date characters, the NUL and "junk". Without it the string
  // would end at the NUL and be a valid date.
  EXPECT_EQ(LocalClock::ParseShortDate(std::string("12/31/24\0junk", 13)), std::nullopt);
}

}  // namespace
}  // namespace platform
