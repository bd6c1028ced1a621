/*
 * Checks the flight time counter, the stored date of the first opening and the rule that decides
 * when the rating screen is due. The rule reads the clock, the flight time, the date and the rated
 * flag, so the fixture fixes the clock and the locale and resets the rest. NeedShowRateScreen is
 * not a pure query: when no readable date is stored, it writes today's date and answers no.
 */
#include "settings/player_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>

#include "platform/core/local_clock.h"
#include "platform/io/preferences.h"

namespace {

using platform::DateTime;
using platform::LocalClock;
using platform::Preferences;
using namespace std::chrono_literals;

// A fresh install on a clock stopped at a Sunday noon, in the C locale (short dates "03/10/24").
class PlayerStatsTest : public testing::Test {
 protected:
  static constexpr DateTime kInstalled{2024, 3, 10, 12, 0, 0};

  void SetUp() override {
    const char* locale = std::setlocale(LC_TIME, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    savedLocale = locale ? locale : "C";
    // Stored dates are compared as text, and their format follows the locale.
    std::setlocale(LC_TIME, "C");
    Preferences::OpenInMemory();
    // The flight time is not kept in the preferences, so opening a new store does not reset it.
    PlayerStats::SetCurrentFlightTimeSec(0);
    LocalClock::SetFake(kInstalled);
  }
  void TearDown() override {
    LocalClock::UseRealTime();
    PlayerStats::SetCurrentFlightTimeSec(0);
    Preferences::OpenInMemory();
    std::setlocale(LC_TIME, savedLocale.c_str());
  }

  static std::string StoredDate() { return Preferences::Current().GetString("FirstOpeningDate", "(none)"); }

  std::string savedLocale;
};

TEST_F(PlayerStatsTest, FlightTimeLivesInMemoryAndNeverGoesBelowZero) {
  EXPECT_EQ(PlayerStats::CurrentFlightTimeSec(), 0.0f);
  PlayerStats::SetCurrentFlightTimeSec(12.5f);
  EXPECT_EQ(PlayerStats::CurrentFlightTimeSec(), 12.5f);
  // A negative time is stored as zero; the earlier 12.5 is not kept.
  PlayerStats::SetCurrentFlightTimeSec(-3);
  EXPECT_EQ(PlayerStats::CurrentFlightTimeSec(), 0.0f);
  EXPECT_TRUE(Preferences::Current().Entries().empty()) << "flight time is never stored";
}

TEST_F(PlayerStatsTest, TheFirstOpeningDateIsStoredWithoutTheTimeOfDay) {
  // A leap day with a time of day: the text keeps month, day and two-digit year, so reading it
  // back gives midnight.
  PlayerStats::SetFirstOpeningDate({2024, 2, 29, 17, 45, 30});
  EXPECT_EQ(StoredDate(), "02/29/24");
  EXPECT_EQ(PlayerStats::FirstOpeningDate(), (DateTime{2024, 2, 29, 0, 0, 0}));
}

TEST_F(PlayerStatsTest, OnAFreshInstallTheRuleStoresTodayAndSaysNoAllDay) {
  ASSERT_FALSE(Preferences::Current().HasKey("FirstOpeningDate"));
  // Far more flight time than needed, so only the date can hold the screen back.
  PlayerStats::SetCurrentFlightTimeSec(1000);
  EXPECT_FALSE(PlayerStats::NeedShowRateScreen());
  EXPECT_EQ(StoredDate(), "03/10/24");
  LocalClock::SetFake({2024, 3, 10, 23, 59, 59});
  EXPECT_FALSE(PlayerStats::NeedShowRateScreen()) << "never on the day of the first opening";
  EXPECT_EQ(StoredDate(), "03/10/24");
}

TEST_F(PlayerStatsTest, FromTheNextDayOnItAsksForMoreThanTwentyFiveSecondsOfFlight) {
  struct Case {
    DateTime now;
    float flightSeconds;
    int rated;
    bool due;
  };
  const Case cases[] = {
      // Midnight is exactly one day after the stored date, which is not more than a day.
      {{2024, 3, 11, 0, 0, 0}, 25.5f, 0, false},
      {{2024, 3, 11, 0, 0, 1}, 25.5f, 0, true},
      {{2024, 3, 11, 9, 30, 0}, 25.5f, 0, true},
      {{2024, 3, 11, 9, 30, 0}, 25.0f, 0, false},
      {{2024, 3, 11, 9, 30, 0}, 0.0f, 0, false},
      {{2025, 1, 1, 9, 30, 0}, 300.0f, 0, true},
      {{2024, 3, 11, 9, 30, 0}, 25.5f, 1, false},
      {{2030, 6, 1, 9, 30, 0}, 3000.0f, 1, false},
  };
  // Only the date is kept, so the day counts from midnight and not from noon. One second past the
  // next midnight is therefore enough, although only about twelve hours have gone by since the
  // installation.
  PlayerStats::SetFirstOpeningDate(kInstalled);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << ", " << c.flightSeconds << " s, rated " << c.rated);
    LocalClock::SetFake(c.now);
    PlayerStats::SetCurrentFlightTimeSec(c.flightSeconds);
    // Written in each pass, because a 1 left by an earlier case would keep the screen from being
    // due.
    PlayerStats::SetRateScreenAlreadyShown(c.rated);
    EXPECT_EQ(PlayerStats::NeedShowRateScreen(), c.due);
    EXPECT_EQ(StoredDate(), "03/10/24") << "the rule only reads the date once it is there";
  }
}

TEST_F(PlayerStatsTest, AStoredDateThatNoLongerParsesCountsAsAbsent) {
  // As another locale may have written it, or anything else that is no date.
  for (const char* text : {"10.03.2024", "not a date", ""}) {
    SCOPED_TRACE(text);
    Preferences::Current().SetString("FirstOpeningDate", text);
    LocalClock::SetFake({2024, 5, 1, 8, 0, 0});
    PlayerStats::SetCurrentFlightTimeSec(100);
    // This call also replaces the unreadable text with today's date, which the next two checks
    // rely on.
    EXPECT_FALSE(PlayerStats::NeedShowRateScreen()) << "counting starts again today";
    EXPECT_EQ(StoredDate(), "05/01/24");
    EXPECT_EQ(PlayerStats::FirstOpeningDate(), (DateTime{2024, 5, 1, 0, 0, 0}));
    // Moves to 8:00 on the next day, 32 hours after the stored midnight. The 100 seconds of flight
    // are still set, so the screen is due.
    LocalClock::AdvanceFake(std::chrono::days{1});
    EXPECT_TRUE(PlayerStats::NeedShowRateScreen()) << "and the rule works again the next day";
  }
}

TEST_F(PlayerStatsTest, TheRatedFlagIsStoredAsAnInteger) {
  EXPECT_EQ(PlayerStats::RateScreenAlreadyShown(), 0);
  PlayerStats::SetRateScreenAlreadyShown(1);
  // The fallback -1 shows that the 1 was really stored under this key.
  EXPECT_EQ(Preferences::Current().GetInt("RateScreenAlreadyShown", -1), 1);
  EXPECT_EQ(PlayerStats::RateScreenAlreadyShown(), 1);
}

}  // namespace
