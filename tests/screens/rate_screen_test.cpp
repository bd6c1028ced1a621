/*
 * Walks the rate screen through simulated taps and checks where each choice leads. Four or five
 * stars open the stored store page address, if there is one, and start a new game; fewer stars
 * bring up the feedback panel first, and Later postpones the question. Tests reach the screen
 * through Open() and read results from the platform's own records: opened addresses, analytics
 * events, preferences and log lines. newGames is compared with a copy taken after Open(), so that
 * only what follows the opening counts. One start-up test needs no screen and rebuilds the game
 * instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "game/game_config.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/io/analytics.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene_object.h"
#include "platform/audio/sound_source.h"
#include "platform/scene/time.h"
#include "platform/io/url_opener.h"
#include "screens/game_screen.h"
#include "screens/rate_screen.h"
#include "settings/player_stats.h"
#include "support/game_fixture.h"
#include "support/screens_fixture.h"

namespace {

using platform::AnalyticsEvent;
using platform::Color;
using testsupport::ScreensFixture;

class RateScreenTest : public ScreensFixture {
 protected:
  RateScreen& Rate() { return ScreenOf<RateScreen>(Screens().rate); }
  GameScreen& Game() { return ScreenOf<GameScreen>(Screens().game); }

  /// Flies, then restarts with the rate screen due, as the player meets it.
  void Open() {
    StartGame(TrackAt(1));
    MakeRateScreenDue();
    Tap(*Game().restartBtn);
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_EQ(Current(), Screens().rate.Get());
    Frames(1);
  }
  // n runs from 1 to 5, as the stars are counted on screen, and nothing checks it: Star(3) reads
  // stars[2], which is starBtn3.
  platform::Button& Star(int n) {
    platform::Button* stars[] = {Rate().starBtn1.Get(), Rate().starBtn2.Get(), Rate().starBtn3.Get(),
                                 Rate().starBtn4.Get(), Rate().starBtn5.Get()};
    return *stars[n - 1];
  }
  /// 'x' for a chosen star, 'o' for one not chosen, '?' for any other colour.
  std::string Stars() {
    std::string stars;
    for (int n = 1; n <= 5; ++n) {
      // The colour sits on the Image of the button's own object. Comparing it with the screen's
      // two colours keeps the tests independent of the actual palette.
      const Color& colour = Star(n).Object().Get<platform::Image>()->color;
      stars += colour == Rate().selectColor ? 'x' : colour == Rate().unselectedColor ? 'o' : '?';
    }
    return stars;
  }
  bool Logged(const std::string& name) {
    for (const AnalyticsEvent& event : platform::Analytics::Events()) {
      // The whole event has to match, so the right name with another second field or a value other
      // than 0 does not count.
      if (event == AnalyticsEvent{name, "rate", 0}) return true;
    }
    return false;
  }
  // Shared by the first and the second showing, so both are held to the same state; a
  // SelectedRate() of 0 means that no star is chosen.
  void ExpectOpeningState() {
    EXPECT_TRUE(Rate().MainScreen->Shown());
    EXPECT_FALSE(Rate().LowRateScreen->Shown());
    EXPECT_FALSE(Rate().OkBtn->usable);
    EXPECT_FALSE(Rate().SendBtn->usable);
    EXPECT_EQ(Rate().inputField->Text(), "");
    EXPECT_EQ(Rate().SelectedRate(), 0);
    EXPECT_EQ(Stars(), "ooooo");
  }
};

TEST_F(RateScreenTest, OpensWithNoStarsAndTheFeedbackPanelHiddenEveryTime) {
  Open();
  // The game stands still while the screen is open.
  EXPECT_EQ(platform::Time::Scale(), 0);
  ExpectOpeningState();

  // Choose some stars and type, then postpone; the next showing starts afresh.
  Tap(Star(3));
  Tap(*Rate().LaterBtn);
  // Later keeps the screen away for the rest of the day, so the clock has to pass midnight before
  // the second Open().
  platform::LocalClock::AdvanceFake(std::chrono::days(2));
  Open();
  ExpectOpeningState();
}

TEST_F(RateScreenTest, StarsAreColouredUpToTheChosenOne) {
  Open();
  // The taps inside Open() may have left the click sound playing; stopping it first means that
  // IsPlaying() below can only come from the star.
  main->sound->Tap()->Stop();
  Tap(Star(3));
  EXPECT_TRUE(main->sound->Tap()->IsPlaying()) << "the click sound";
  EXPECT_EQ(Stars(), "xxxoo");
  EXPECT_EQ(Rate().SelectedRate(), 3);
  EXPECT_TRUE(Rate().OkBtn->usable);
  // Going down from 3 to 2 has to take the colour off star 3 again, not just add colour, and going
  // up to 5 has to fill the rest.
  Tap(Star(2));
  EXPECT_EQ(Stars(), "xxooo");
  Tap(Star(5));
  EXPECT_EQ(Stars(), "xxxxx");
}

// The parameter is the number of stars tapped. WithParamInterface is added instead of
// TestWithParam because the fixture is already a gtest Test, and a second Test base would clash.
class RateScreenHighTest : public RateScreenTest, public testing::WithParamInterface<int> {};

TEST_P(RateScreenHighTest, OkOpensTheStorePageAndStartsANewGame) {
  platform::Preferences::Current().SetString(GameConfig::kStorePageAddressKey, "https://games.example.org/dronesim");
  Open();
  // Copied after Open(), so the check for games + 1 covers the OK tap alone.
  const int games = newGames;
  Tap(Star(GetParam()));
  Tap(*Rate().OkBtn);
  EXPECT_EQ(platform::UrlOpener::OpenedAddresses(), std::vector<std::string>{"https://games.example.org/dronesim"});
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_TRUE(Logged("Set_rate_" + std::to_string(GetParam())));
  EXPECT_EQ(PlayerStats::RateScreenAlreadyShown(), 1);
  EXPECT_FALSE(PlayerStats::NeedShowRateScreen()) << "never again";
}

// The game has no store page yet: a good rating opens nothing, says so once a run, and still
// starts the new game the screen promises.
TEST_P(RateScreenHighTest, WithoutAStorePageAddressOkOpensNothingAndStillStartsANewGame) {
  platform::LogCapture log;
  // Two rounds are needed to tell once a run from once a rating: after a single round the count
  // would be 1 either way. The log capture therefore spans both.
  for (int round = 0; round < 2; ++round) {
    Open();
    const int games = newGames;
    Tap(Star(GetParam()));
    Tap(*Rate().OkBtn);
    EXPECT_TRUE(platform::UrlOpener::OpenedAddresses().empty()) << round;
    EXPECT_EQ(newGames, games + 1) << round;
    EXPECT_EQ(Current(), Screens().game.Get()) << round;
    EXPECT_TRUE(Logged("Set_rate_" + std::to_string(GetParam()))) << round;
  }
  int said = 0;
  for (const platform::LogLine& line : log.Lines()) {
    if (line.text.find("no store page to open") != std::string::npos) ++said;
  }
  EXPECT_EQ(said, 1) << "once a run, not at every rating";
}

// Both tests of the suite run with each value, which makes four runs.
INSTANTIATE_TEST_SUITE_P(FourAndFiveStars, RateScreenHighTest, testing::Values(4, 5));

class RateScreenLowTest : public RateScreenTest, public testing::WithParamInterface<int> {};

TEST_P(RateScreenLowTest, OkShowsTheFeedbackPanelAndMarksTheGameRated) {
  Open();
  const int games = newGames;
  Tap(Star(GetParam()));
  Tap(*Rate().OkBtn);
  EXPECT_EQ(Current(), Screens().rate.Get());
  EXPECT_FALSE(Rate().MainScreen->Shown());
  EXPECT_TRUE(Rate().LowRateScreen->Shown());
  EXPECT_EQ(newGames, games) << "no new game yet";
  EXPECT_TRUE(platform::UrlOpener::OpenedAddresses().empty());
  EXPECT_TRUE(Logged("Set_rate_" + std::to_string(GetParam())));
  // The rating counts from the OK tap, so a player who leaves at the feedback panel has still
  // rated.
  EXPECT_EQ(PlayerStats::RateScreenAlreadyShown(), 1) << "before the feedback is sent or skipped";

  Tap(*Rate().SkipBtn);
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_FALSE(platform::Preferences::Current().HasKey(RateScreen::kFeedbackKey)) << "skipped, not kept";
}

// 1 and 3 are the ends of the range that leads to the feedback panel; the Send test below goes the
// same way with 2.
INSTANTIATE_TEST_SUITE_P(OneToThreeStars, RateScreenLowTest, testing::Values(1, 3));

TEST_F(RateScreenTest, SendIsUsableOnlyWithTextAndKeepsNothingOfTheFeedback) {
  Open();
  Tap(Star(2));
  Tap(*Rate().OkBtn);
  // The steps below work on the feedback panel, so the test stops here if it did not appear.
  ASSERT_TRUE(Rate().LowRateScreen->Shown());
  EXPECT_FALSE(Rate().SendBtn->usable);
  Rate().inputField->SetText("a");
  EXPECT_TRUE(Rate().SendBtn->usable);
  // Clearing the text has to disable the button again; one that merely stayed usable after the
  // first letter would pass the check before this one.
  Rate().inputField->SetText("");
  EXPECT_FALSE(Rate().SendBtn->usable);
  const int games = newGames;
  Tap(*Rate().SendBtn);
  EXPECT_EQ(Current(), Screens().rate.Get()) << "Send does nothing without text";
  EXPECT_EQ(newGames, games);

  Rate().inputField->SetText("The gates are too narrow");
  platform::LogCapture log;
  Tap(*Rate().SendBtn);
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_FALSE(Rate().SendBtn->usable);
  // The player's words stay theirs: nowhere in the store, the log or the analytics.
  for (const auto& [key, value] : platform::Preferences::Current().Entries()) {
    EXPECT_EQ(value.find("too narrow"), std::string::npos) << key;
  }
  for (const platform::LogLine& line : log.Lines()) EXPECT_EQ(line.text.find("too narrow"), std::string::npos);
  for (const platform::AnalyticsEvent& event : platform::Analytics::Events()) {
    EXPECT_EQ(event.name.find("too narrow"), std::string::npos);
  }
  EXPECT_TRUE(Logged("Set_rate_2"));
}

// A feedback text an earlier version kept goes when the game starts, once, with a log line that
// does not repeat it.
class StoredFeedback : public testsupport::GameFixture {};

TEST_F(StoredFeedback, AFeedbackTextKeptBeforeIsRemovedAtStartUp) {
  platform::Preferences::Current().SetString(RateScreen::kFeedbackKey, "The gates are too narrow");
  // An unrelated setting, there to show that the clean-up removes the one key and leaves the rest
  // of the store alone.
  platform::Preferences::Current().SetFloat("Volume", 0.5f);
  platform::LogCapture log;
  // Builds the game again over the preferences just written, so its start-up code meets the old
  // text.
  Rebuild();
  EXPECT_FALSE(platform::Preferences::Current().HasKey(RateScreen::kFeedbackKey));
  EXPECT_EQ(platform::Preferences::Current().GetFloat("Volume", 0), 0.5f);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Info,
                           "removed the rate screen's feedback text that an earlier version kept (\"RateFeedback\"): it "
                           "is not stored"));
  // The line that reports the removal must not quote what was removed.
  for (const platform::LogLine& line : log.Lines()) EXPECT_EQ(line.text.find("too narrow"), std::string::npos);
}

TEST_F(RateScreenTest, LaterStoresTodayAndPostponesToTheNextDay) {
  Open();
  const int games = newGames;
  Tap(*Rate().LaterBtn);
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_EQ(platform::Preferences::Current().GetString("FirstOpeningDate"),
            platform::LocalClock::ShortDateText(platform::LocalClock::Now()));
  EXPECT_EQ(PlayerStats::RateScreenAlreadyShown(), 0) << "postponing never marks the game rated";
  EXPECT_TRUE(platform::Analytics::Events().empty()) << "nothing rated, nothing logged";

  // More than 25 s of flight, yet not due again today: not even just before midnight.
  PlayerStats::SetCurrentFlightTimeSec(30);
  EXPECT_FALSE(PlayerStats::NeedShowRateScreen());
  platform::LocalClock::AdvanceFake(std::chrono::hours(11) + std::chrono::minutes(59));
  EXPECT_FALSE(PlayerStats::NeedShowRateScreen());
  // Due again on the next day.
  platform::LocalClock::AdvanceFake(std::chrono::hours(12));
  EXPECT_TRUE(PlayerStats::NeedShowRateScreen());
}

TEST_F(RateScreenTest, TheStorePageAddressIsASetting) {
  platform::Preferences::Current().SetString(GameConfig::kStorePageAddressKey, "https://games.example.org/dronesim");
  Open();
  // Read before any star is tapped: the link comes from the preference itself, and the OK tap then
  // opens the same address.
  EXPECT_EQ(Rate().LinkToMyGame(), "https://games.example.org/dronesim");
  Tap(Star(4));
  Tap(*Rate().OkBtn);
  EXPECT_EQ(platform::UrlOpener::OpenedAddresses(), std::vector<std::string>{"https://games.example.org/dronesim"});
}

}  // namespace
