#include "world/circuit_race.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/io/analytics.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"
#include "platform/ui/label.h"
#include "screens/finish_screen.h"
#include "settings/player_settings.h"
#include "support/alloc_counter.h"
#include "support/game_fixture.h"
#include "support/raw_db.h"
#include "support/temp_folder.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/start_position.h"

using platform::Preferences;
using platform::Time;

namespace {

// Four gates far from the start and from each other: nothing passes them but the test.
const char* kRacePlace = R"({
  "name": "Ring",
  "menuCamera": {"position": [0, 2, -5]},
  "scenery": [{"shape": "ground", "position": [0, 0, 0], "size": [300, 1, 300], "color": [0.3, 0.6, 0.2]}],
  "tracks": [
    {"kind": "circuit", "number": "5", "start": {"position": [0, 6, -60]},
     "medals": {"gold": 60, "silver": 75.5, "bronze": 90},
     "gates": [
       {"position": [40, 3, 0], "width": 3, "height": 2},
       {"position": [0, 3, 40], "rotation": [0, 270, 0], "width": 3, "height": 2},
       {"position": [-40, 3, 0], "rotation": [0, 180, 0], "width": 3, "height": 2},
       {"position": [0, 3, -40], "rotation": [0, 90, 0], "width": 3, "height": 2}
     ]},
    {"kind": "free", "number": "6", "start": {"position": [0, 1, -62]}}
  ]
})";

// GoogleTest makes a new fixture object for each test, so the race pointer and the count of losses
// carry nothing over from one test to the next.
class CircuitRaceTest : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return {testsupport::PlaceFromJson(kRacePlace)}; }

  void SetUp() override {
    GameFixture::SetUp();
    // A fatal failure in the base set-up leaves that function but not this one, so without this
    // check the lookup below could run on a game that was not built.
    if (HasFatalFailure()) return;
    race_ = &TrackOf<CircuitRace>(0);
    // Joined once here and not in StartRace, which some tests call several times: a listener added
    // twice would count each loss double.
    race_->Lose.Join([this] { ++loses_; });
  }

  // May be called again in the same test: a new game puts the counter, the laps and the timer back
  // to their start.
  void StartRace() {
    StartGame(*race_);
    // Hovering where it starts: the tests pass the gates themselves.
    Drone().Body()->SetUseGravity(false);
    // Runs after gravity is off, so the drone does not begin to fall. The timer still waits for
    // the first gate, so this frame adds nothing to the race's time.
    GetScene().RunFrame();
  }

  // Calls the gate directly, so no flight or collision is needed and no frame goes by. `at` throws
  // on an index outside the race's gates.
  void Pass(int gate) { race_->gates.at(gate)->HoleIsPassed(); }
  /// Passes the gates in order, `count` times in all, starting at the target.
  void PassInOrder(int count) {
    // The counter is read again before each pass because a pass of the target moves it on, back to
    // 0 after the last gate. From gate 2, a count of 3 passes gates 2, 3 and 0.
    for (int i = 0; i < count; ++i) Pass(race_->Counter());
  }

  const std::string& FinishInfo() { return Main().screenController->finish->Get<FinishScreen>()->Info(); }
  bool FinishShown() { return Main().screenController->Current() == Main().screenController->finish.Get(); }

  CircuitRace* race_ = nullptr;
  int loses_ = 0;
};

TEST_F(CircuitRaceTest, TimerTextIsMinutesSecondsAndTruncatedHundredths) {
  const struct {
    float seconds;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},       {61.25f, "01:01:25"}, {83.5f, "01:23:50"}, {59.999f, "00:59:99"},
      {1800, "30:00:00"},    {95.25f, "01:35:25"}, {0.07f, "00:00:07"}, {600.5f, "10:00:50"},
  };
  // 59.999 tells cutting from rounding: rounded to hundredths it would read 01:00:00.
  for (const auto& c : cases) EXPECT_EQ(race_->TimerValueToString(c.seconds), c.text) << c.seconds;
}

TEST_F(CircuitRaceTest, ANewRaceIsReadyAndItsTimerWaitsForTheFirstGate) {
  StartRace();
  EXPECT_EQ(race_->TargetGate(), race_->gates[0].Get());
  EXPECT_EQ(race_->Laps(), 0);
  EXPECT_EQ(race_->RaceInfo(), "0/3");
  GetScene().RunFrames(30);
  EXPECT_EQ(race_->Timer(), "00:00:00");
  EXPECT_EQ(race_->MyTimer(), 0);
}

TEST_F(CircuitRaceTest, TheTimerRunsOnRealTimeWhateverTheTimeScaleAndStopsAtZero) {
  StartRace();
  Clock().SetFrameSeconds(0.25);
  Pass(0);
  ASSERT_EQ(Time::Scale(), 1.75f) << "the game screen's scale";
  // Four frames of 0.25 s make 1 s of real time; a timer that followed the scale of 1.75 would
  // read 1.75. A quarter of a second is exact in binary and below the longest frame the race
  // counts.
  GetScene().RunFrames(4);
  EXPECT_FLOAT_EQ(race_->MyTimer(), 1.0f);
  EXPECT_EQ(race_->Timer(), "00:01:00");
  Time::SetScale(0.5f);
  GetScene().RunFrames(2);
  EXPECT_FLOAT_EQ(race_->MyTimer(), 1.5f);
  Time::SetScale(0);
  GetScene().RunFrames(8);
  EXPECT_FLOAT_EQ(race_->MyTimer(), 1.5f) << "a paused world does not count";
  EXPECT_EQ(race_->Timer(), "00:01:50");
}

TEST_F(CircuitRaceTest, OverALongRaceTheTimerKeepsToTheRealTime) {
  StartRace();
  Pass(0);
  // 27 minutes of 1/60 s frames: added up in float, the timer read 27:01:83.
  const int frames = 27 * 60 * 60;
  // The clock is checked on its own first, so that a wrong race time below can be blamed on the
  // timer and not on the frames: 97200 frames of 1/60 s are 1620 s, still under the 1800 s limit.
  const double start = Time::RealTime();
  GetScene().RunFrames(frames);
  ASSERT_NEAR(Time::RealTime() - start, 1620, 1e-6);
  EXPECT_NEAR(race_->MyTimer(), 1620, 0.005);
  // Stricter than the tolerance above: the text is cut, not rounded, so a timer just under 1620
  // would read 26:59:99.
  EXPECT_EQ(race_->Timer(), "27:00:00");
  EXPECT_FALSE(race_->TimerStopped());
}

TEST_F(CircuitRaceTest, AStalledFrameCountsAtMostAThirdOfASecond) {
  StartRace();
  Pass(0);
  Clock().SetFrameSeconds(0.25);
  GetScene().RunFrames(2);
  // The game hangs for five seconds: the world moves on by a third of one, and so does the race.
  Clock().SetFrameSeconds(5);
  const double before = Time::RealTime();
  GetScene().RunFrame();
  EXPECT_NEAR(Time::RealTime() - before, 5, 1e-9) << "real time counts the whole stall";
  // Two frames of 0.25 s give 0.5, and the stalled one adds the frame limit instead of its full 5
  // s.
  EXPECT_FLOAT_EQ(race_->MyTimer(), 0.5f + Time::kMaxFrameSeconds);
}

TEST_F(CircuitRaceTest, OnlyTheTargetGateCountsInEitherDirection) {
  StartRace();
  Pass(2);
  Pass(3);
  Pass(1);
  EXPECT_EQ(race_->Counter(), 0);
  EXPECT_TRUE(race_->TimerStopped()) << "passing other gates does not start the race";
  Pass(0);
  EXPECT_EQ(race_->Counter(), 1);
  EXPECT_FALSE(race_->TimerStopped());
  Pass(0);
  Pass(2);
  EXPECT_EQ(race_->Counter(), 1) << "neither the gate just passed nor the one after the target";
  EXPECT_EQ(race_->TargetGate(), race_->gates[1].Get());
  Pass(1);
  EXPECT_EQ(race_->TargetGate(), race_->gates[2].Get());
}

TEST_F(CircuitRaceTest, LapsCountAtTheLastGateAndTheTwelfthPassOfFourGatesCompletes) {
  StartRace();
  const struct {
    int passes;  // in all, so far
    const char* raceInfo;
    int target;
  } steps[] = {{3, "0/3", 3}, {4, "1/3", 0}, {7, "1/3", 3}, {8, "2/3", 0}, {11, "2/3", 3}};
  int done = 0;
  for (const auto& step : steps) {
    // The table holds running totals, so just the difference is passed: 3 gates, then 1, 3, 1 and
    // 3, which leaves the race one pass short of its 12.
    PassInOrder(step.passes - done);
    done = step.passes;
    EXPECT_EQ(race_->RaceInfo(), step.raceInfo) << step.passes;
    EXPECT_EQ(race_->TargetGate(), race_->gates[step.target].Get()) << step.passes;
    EXPECT_FALSE(FinishShown()) << step.passes;
  }
  // No frame has run since the first gate, so the timer is still at zero and these two frames make
  // the whole time, 0.5 s.
  Clock().SetFrameSeconds(0.25);
  GetScene().RunFrames(2);
  PassInOrder(1);
  EXPECT_EQ(race_->RaceInfo(), "3/3");
  EXPECT_EQ(race_->TargetGate(), race_->gates[0].Get());
  EXPECT_TRUE(FinishShown());
  EXPECT_EQ(Time::Scale(), 0);
  EXPECT_EQ(race_->FinishMessage(), "Your time:\n00:00:50\nThis is a new record!!!");
  EXPECT_EQ(FinishInfo(), race_->FinishMessage());
  EXPECT_FLOAT_EQ(Preferences::Current().GetFloat("Ring_Circuit race 5", -1), 0.5f);
  EXPECT_EQ(platform::Analytics::Events(),
            (std::vector<platform::AnalyticsEvent>{{"track_CircuitRaceFinish", "", 0}}));

  // On the finish screen, and after it, the time stays.
  GetScene().RunFrames(10);
  // A scale of zero would hold the timer by itself. With the scale back at 1, the unchanged time
  // shows that the finish has stopped it.
  Time::SetScale(1);
  GetScene().RunFrames(10);
  EXPECT_FLOAT_EQ(race_->MyTimer(), 0.5f);
}

TEST_F(CircuitRaceTest, ABetterTimeIsStoredAndAnnouncedAndAnEqualOrWorseOneIsNot) {
  const struct {
    const char* what;
    float stored;  // 0: nothing stored
    float finish;
    const char* info;  // TrackInfo before the race
    const char* message;
    float storedAfter;  // 0: still nothing
  } cases[] = {
      {"first completion", 0, 1800, "best time:\n--:--:--", "Your time:\n30:00:00\nThis is a new record!!!", 1800},
      {"better", 100, 95.25f, "best time:\n01:40:00", "Your time:\n01:35:25\nThis is a new record!!!", 95.25f},
      {"equal", 100, 100, "best time:\n01:40:00", "Your time:\n01:40:00", 100},
      {"worse", 100, 100.5f, "best time:\n01:40:00", "Your time:\n01:40:50", 100},
      {"stored zero reads as none", -1, 42, "best time:\n--:--:--", "Your time:\n00:42:00\nThis is a new record!!!",
       42},
  };
  for (const auto& c : cases) {
    // The cases share one store, so the record left by the case before must go first.
    Preferences::Current().DeleteAll();
    // A negative `stored` writes a real zero under the key, which differs from 0 in the table,
    // where the key stays absent.
    if (c.stored != 0) Preferences::Current().SetFloat("Ring_Circuit race 5", c.stored < 0 ? 0 : c.stored);
    EXPECT_EQ(race_->TrackInfo(), c.info) << c.what;
    StartRace();
    PassInOrder(11);
    // Set after the eleventh pass with no frame before the twelfth, so the race finishes with
    // exactly this time.
    race_->SetMyTimer(c.finish);
    PassInOrder(1);
    EXPECT_EQ(race_->FinishMessage(), c.message) << c.what;
    EXPECT_EQ(FinishInfo(), c.message) << c.what;
    if (c.storedAfter == 0) {
      EXPECT_FALSE(Preferences::Current().HasKey("Ring_Circuit race 5")) << c.what;
    } else {
      EXPECT_EQ(Preferences::Current().GetFloat("Ring_Circuit race 5", -1), c.storedAfter) << c.what;
    }
  }
}

// Medals by the time as the timer shows it: a run of exactly a medal's time earns it, a
// hundredth more does not; the line names the time to the next medal, the track list the best.
TEST_F(CircuitRaceTest, ARunEarnsTheMedalOfItsTimeAndTheFinishSaysHowFarTheNextOneIs) {
  const struct {
    float finish;
    Medal medal;
    const char* line;
    const char* word;  // of the state report
  } cases[] = {
      {59.5f, Medal::Gold, "Gold medal", "gold"},
      {60, Medal::Gold, "Gold medal", "gold"},
      // 60.01 as a float is 60.0099983, which the timer shows as 01:00:00: gold, as it reads.
      {60.01f, Medal::Gold, "Gold medal", "gold"},
      {60.25f, Medal::Silver, "Silver medal  +00:00:25 to gold", "silver"},
      {75.5f, Medal::Silver, "Silver medal  +00:15:50 to gold", "silver"},
      {80.25f, Medal::Bronze, "Bronze medal  +00:04:75 to silver", "bronze"},
      {95, Medal::None, "No medal  +00:05:00 to bronze", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finish);
    StartRace();
    EXPECT_EQ(race_->LastMedal(), Medal::None) << "none until completed";
    PassInOrder(11);
    race_->SetMyTimer(c.finish);
    PassInOrder(1);
    EXPECT_EQ(race_->LastMedal(), c.medal);
    EXPECT_EQ(race_->MedalReport(), c.line);
    EXPECT_EQ(MedalWord(c.medal), c.word);
    const FinishScreen& finish = *Main().screenController->finish->Get<FinishScreen>();
    EXPECT_EQ(finish.medalInfo->text, c.line);
    EXPECT_EQ(finish.ShownMedal(), c.medal);
  }
  // The best time kept is the first run's, 59.5 s: gold is the best medal of the track.
  EXPECT_EQ(race_->BestMedal(), Medal::Gold);
  Preferences::Current().SetFloat(race_->TrackInfoSaveName(), 89.99f);
  EXPECT_EQ(race_->BestMedal(), Medal::Bronze);
  Preferences::Current().DeleteAll();
  EXPECT_EQ(race_->BestMedal(), Medal::None) << "never completed";
}

TEST(MedalTimes, EachMedalHasTheNextAboveItAndGoldNone) {
  const MedalTimes times{10, 20, 30};
  EXPECT_EQ(MedalTimes::Next(Medal::None), Medal::Bronze);
  EXPECT_EQ(MedalTimes::Next(Medal::Bronze), Medal::Silver);
  EXPECT_EQ(MedalTimes::Next(Medal::Silver), Medal::Gold);
  EXPECT_EQ(MedalTimes::Next(Medal::Gold), std::nullopt);
  EXPECT_EQ(times.TimeOf(Medal::Bronze), 30);
  EXPECT_EQ(times.TimeOf(Medal::Silver), 20);
  EXPECT_EQ(times.TimeOf(Medal::Gold), 10);
  EXPECT_EQ(times.For(0), Medal::Gold);
  EXPECT_EQ(times.For(1800), Medal::None);
}

// Gate passes at known race times: 0.5 s between passes, with a frozen spell in lap 2 that the
// race clock does not count.
TEST_F(CircuitRaceTest, EachLapAndEachGateSplitIsKeptOnTheRaceClockAndTheyAddUpToTheRaceTime) {
  StartRace();
  Clock().SetFrameSeconds(0.25);
  EXPECT_TRUE(race_->LapTimes().empty());
  EXPECT_DOUBLE_EQ(race_->CurrentLapTime(), 0);
  auto passAfter = [this](int frames) {
    GetScene().RunFrames(frames);
    PassInOrder(1);
  };
  passAfter(2);  // the first pass starts the timer: nothing before it counts
  for (int i = 0; i < 3; ++i) passAfter(2);
  ASSERT_EQ(race_->LapTimes().size(), 1u);
  EXPECT_DOUBLE_EQ(race_->LapTimes()[0], 1.5);
  EXPECT_DOUBLE_EQ(race_->CurrentLapTime(), 0) << "lap 2 begins at the last gate of lap 1";
  passAfter(4);
  EXPECT_DOUBLE_EQ(race_->CurrentLapTime(), 1.0);
  GetScene().RunFrames(2);
  EXPECT_DOUBLE_EQ(race_->CurrentLapTime(), 1.5);
  Time::SetScale(0);
  GetScene().RunFrames(8);  // paused: two real seconds, no race time
  Time::SetScale(1.75f);
  PassInOrder(1);
  for (int i = 0; i < 2; ++i) passAfter(2);
  for (int i = 0; i < 4; ++i) passAfter(1);
  ASSERT_TRUE(FinishShown());

  EXPECT_EQ(race_->LapTimes(), (std::vector<double>{1.5, 2.5, 1.0}));
  EXPECT_EQ(race_->GateSplits(),
            (std::vector<double>{0, 0.5, 0.5, 0.5, 1.0, 0.5, 0.5, 0.5, 0.25, 0.25, 0.25, 0.25}));
  double laps = 0, splits = 0;
  for (double lap : race_->LapTimes()) laps += lap;
  for (double split : race_->GateSplits()) splits += split;
  EXPECT_DOUBLE_EQ(laps, race_->MyTimer());
  EXPECT_DOUBLE_EQ(splits, race_->MyTimer());
  EXPECT_EQ(race_->Timer(), "00:05:00");

  // A new race starts with none.
  StartRace();
  EXPECT_TRUE(race_->LapTimes().empty());
  EXPECT_TRUE(race_->GateSplits().empty());
  EXPECT_TRUE(race_->LapReport().empty());
}

// The opening lap (the first gate to the last) is a leg short of a full lap (the last gate round
// to it again): it is marked as such and never is the best lap, here though it is the fastest.
TEST_F(CircuitRaceTest, TheFinishPanelMarksTheOpeningLapAndTheFastestFullLapAndComparesTheRunWithTheBestBefore) {
  const std::string key = "Ring_Circuit race 5";
  /// Laps of 1, 1.5 and 2.25 s: 4.75 s in all.
  auto race = [&] {
    StartRace();
    Clock().SetFrameSeconds(0.25);
    PassInOrder(1);
    const int framesPerLap[] = {4, 6, 9};
    for (int frames : framesPerLap) {
      GetScene().RunFrames(frames);
      PassInOrder(4);
    }
    EXPECT_TRUE(FinishShown());
  };
  const std::string laps = "Lap 1  00:01:00  opening\nLap 2  00:01:50  best\nLap 3  00:02:25";
  const struct {
    const char* what;
    float storedTime, storedLap;  // 0: nothing stored
    std::string report;
    float lapAfter;
    const char* trackInfoAfter;
  } cases[] = {
      {"first run", 0, 0, laps, 1.5f, "best time:\n00:04:75\nbest lap:\n00:01:50"},
      {"a record", 6.25f, 1.75f, laps + "\nto best  -00:01:50", 1.5f, "best time:\n00:04:75\nbest lap:\n00:01:50"},
      {"slower, with a better lap kept", 4.4f, 1.25f, laps + "\nto best  +00:00:35", 1.25f,
       "best time:\n00:04:40\nbest lap:\n00:01:25"},
      {"equal", 4.75f, 1.5f, laps + "\nto best  +00:00:00", 1.5f, "best time:\n00:04:75\nbest lap:\n00:01:50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Preferences::Current().DeleteAll();
    if (c.storedTime != 0) Preferences::Current().SetFloat(key, c.storedTime);
    if (c.storedLap != 0) Preferences::Current().SetFloat(key + "_lap", c.storedLap);
    race();
    EXPECT_EQ(race_->LapReport(), c.report);
    EXPECT_EQ(Preferences::Current().GetFloat(key + "_lap", -1), c.lapAfter);
    EXPECT_EQ(race_->TrackInfo(), c.trackInfoAfter);
    EXPECT_FLOAT_EQ(race_->MyTimer(), 4.75f) << "the race time is every lap's, the opening lap's too";
  }
  // Without a best lap stored the track list shows the best time alone, as before.
  Preferences::Current().DeleteAll();
  Preferences::Current().SetFloat(key, 100);
  EXPECT_EQ(race_->TrackInfo(), "best time:\n01:40:00");
}

// Best laps kept before they had to be full laps were mostly opening laps, which no full lap can
// beat: a game built on such a store drops them all once, says so, and keeps everything else.
TEST_F(CircuitRaceTest, BestLapsKeptBeforeTheyWereFullLapsAreDroppedOnceWithALogLine) {
  Preferences& store = Preferences::Current();
  store.DeleteAll();
  store.SetFloat("Meadow_Circuit race 1", 40.33f);
  store.SetFloat("Meadow_Circuit race 1_lap", 11.73f);
  store.SetFloat("Harbour_Circuit race 2_lap", 12.5f);
  store.SetFloat("Volume", 0.5f);
  {
    platform::LogCapture log;
    Rebuild();
    EXPECT_TRUE(log.Contains(platform::LogLevel::Info,
                             "best laps: dropped 2 kept before only full laps counted (an opening lap, a leg short, "
                             "cannot be told from a full one); the next races keep new ones"));
  }
  EXPECT_FALSE(store.HasKey("Meadow_Circuit race 1_lap"));
  EXPECT_FALSE(store.HasKey("Harbour_Circuit race 2_lap"));
  EXPECT_EQ(store.GetFloat("Meadow_Circuit race 1", 0), 40.33f) << "the best time stays: it is the whole race";
  EXPECT_EQ(store.GetFloat("Volume", 0), 0.5f);

  // Once only: a best lap kept since is a full lap and stays.
  store.SetFloat("Meadow_Circuit race 1_lap", 14.3f);
  platform::LogCapture log;
  Rebuild();
  EXPECT_EQ(store.GetFloat("Meadow_Circuit race 1_lap", 0), 14.3f);
  for (const platform::LogLine& line : log.Lines()) EXPECT_EQ(line.text.find("best laps"), std::string::npos) << line.text;
}

TEST_F(CircuitRaceTest, ADifferenceReadsAsTheTwoTimerTextsDiffer) {
  const struct {
    float seconds, reference;
    const char* text;
  } cases[] = {
      {40.25f, 41.5f, "-00:01:25"}, {41.5f, 40.25f, "+00:01:25"}, {61.25f, 61.25f, "+00:00:00"},
      {0.5f, 125.75f, "-02:05:25"}, {0.07f, 0, "+00:00:07"},   {1800, 0, "+30:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(race_->TimerDifferenceToString(c.seconds, c.reference), c.text) << c.seconds << " - " << c.reference;
  }
}

// Another program holds the store's write lock for longer than a write waits: the record is
// still one, shown as one, kept while the game runs and saved once the file is free again.
TEST_F(CircuitRaceTest, ARecordThatCannotBeSavedYetIsAnnouncedKeptAndSavedLater) {
  testsupport::TempFolder temp{"dronesim-race"};
  const std::filesystem::path file = temp.Path() / "preferences.db";
  const std::string key = "Ring_Circuit race 5";
  Preferences::Open(file);
  Preferences::Current().SetFloat(key, 100);
  auto onDisk = [&] { return Preferences(file).GetFloat(key, -1); };
  auto race = [&](float seconds) {
    StartRace();
    PassInOrder(11);
    race_->SetMyTimer(seconds);
    PassInOrder(1);
  };
  {
    testsupport::RawDb other(file);
    other.Exec("BEGIN IMMEDIATE");
    platform::LogCapture log;
    race(95.25f);
    EXPECT_EQ(FinishInfo(), "Your time:\n01:35:25\nThis is a new record!!!");
    EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                             "Preferences: could not save " + key +
                                 ": database is locked. It is not yet on disk: the game uses it while it runs and "
                                 "saves it with the next change or when it closes"));
    // The track list shows the new best time (and its one lap that took time as the best lap),
    // and the next race has to beat it.
    EXPECT_EQ(race_->TrackInfo(), "best time:\n01:35:25\nbest lap:\n01:35:25");
    race(97);
    EXPECT_EQ(FinishInfo(), "Your time:\n01:37:00");
    other.Exec("ROLLBACK");
  }
  EXPECT_EQ(onDisk(), 100);
  PlayerSettings::SetVolume(0.5f);
  EXPECT_EQ(onDisk(), 95.25f);
  EXPECT_EQ(Preferences(file).GetFloat(key + "_lap", -1), 95.25f) << "the best lap was kept and saved too";
  EXPECT_EQ(race_->TrackInfo(), "best time:\n01:35:25\nbest lap:\n01:35:25");
}

TEST_F(CircuitRaceTest, AtTheTimeLimitTheTimerHoldsAndLoseIsRaisedEveryFrame) {
  StartRace();
  Clock().SetFrameSeconds(0.25);
  Pass(0);
  // Half a second short of the 1800 s limit: the first frame gives 1799.75 and no loss, the second
  // reaches 1800 and raises the first.
  race_->SetMyTimer(1799.5f);
  GetScene().RunFrame();
  EXPECT_EQ(loses_, 0);
  GetScene().RunFrame();
  EXPECT_EQ(loses_, 1);
  EXPECT_EQ(race_->MyTimer(), 1800);
  EXPECT_EQ(race_->Timer(), "30:00:00");
  GetScene().RunFrames(3);
  EXPECT_EQ(loses_, 4);
  EXPECT_EQ(race_->MyTimer(), 1800);
  // The race goes on and completes with the limit as its time.
  PassInOrder(11);
  EXPECT_EQ(race_->FinishMessage(), "Your time:\n30:00:00\nThis is a new record!!!");
  EXPECT_EQ(Preferences::Current().GetFloat("Ring_Circuit race 5", -1), 1800);
}

TEST_F(CircuitRaceTest, BrokenPropellersFreezeTheTimerAndTheNextGateRestartsIt) {
  StartRace();
  Clock().SetFrameSeconds(0.25);
  Pass(0);
  GetScene().RunFrames(2);
  // Raised by hand, with no crash needed. The six frames after it would add 1.5 s if the timer
  // still ran.
  Drone().GetPropHealth()->PropsIsDestroyed.Raise();
  GetScene().RunFrames(6);
  EXPECT_FLOAT_EQ(race_->MyTimer(), 0.5f);
  EXPECT_TRUE(race_->TimerStopped());
  Pass(1);
  EXPECT_EQ(race_->Counter(), 2) << "gate passes still count";
  GetScene().RunFrames(2);
  // The time goes on from the frozen 0.5 and does not start over: two more frames make 1.0.
  EXPECT_FLOAT_EQ(race_->MyTimer(), 1.0f);
}

TEST_F(CircuitRaceTest, ARestartInTheMiddleOfARaceResetsIt) {
  StartRace();
  Clock().SetFrameSeconds(0.25);
  // Six passes are one full lap and two gates more, so the target is gate 2 when the restart
  // comes.
  PassInOrder(6);
  GetScene().RunFrames(3);
  ASSERT_EQ(race_->RaceInfo(), "1/3");
  StartRace();
  EXPECT_EQ(race_->TargetGate(), race_->gates[0].Get());
  EXPECT_EQ(race_->RaceInfo(), "0/3");
  EXPECT_EQ(race_->Timer(), "00:00:00");
  EXPECT_TRUE(race_->TimerStopped());
  Pass(2);  // the target when the last race ended: no longer listened to
  EXPECT_EQ(race_->Counter(), 0);
  Pass(0);
  EXPECT_EQ(race_->Counter(), 1);
  // Another game (on another track) leaves the race's counters alone until it is started again.
  StartGame(TrackOf<FreeFly>(0));
  EXPECT_EQ(race_->Counter(), 1);
  EXPECT_FALSE(race_->Object().ShownSelf());
}

TEST_F(CircuitRaceTest, ARunningRaceAllocatesNothingFrameToFrame) {
  StartRace();
  Pass(0);
  GetScene().RunFrames(60);  // warm-up: everything that grows once has grown
  const std::string before = race_->Timer();
  // Counted from after the copy of the timer text, so that an allocation made by the copy stays
  // out of the figure.
  const long long allocations = AllocationCounter::Count();
  GetScene().RunFrames(600);
  // The difference is taken before the checks below, which may allocate themselves.
  const long long made = AllocationCounter::Count() - allocations;
  EXPECT_EQ(made, 0) << "allocations in 600 frames of a running race";
  EXPECT_NE(race_->Timer(), before) << "the timer text changed all along";
  EXPECT_FLOAT_EQ(race_->MyTimer(), 660.0f / 60.0f);
}

// A place with one race that has no gates.
class CircuitRaceSetUp : public testsupport::GameFixture {
 protected:
  // Builds the place directly in code and adds no gate to the race. The start marker is there, so
  // gates are what this track lacks.
  std::vector<platform::ObjectTemplate> Places() override {
    return {[](platform::SceneObject& parent) -> platform::SceneObject& {
      platform::SceneObject& root = parent.AddChild("Empty");
      root.Add<FlyPlace>("Empty");
      root.AddChild("mainMenuCamPosition");
      platform::SceneObject& track = root.AddChild("Race");
      track.Add<CircuitRace>().trackNumber = std::string("1");
      track.AddChild("Start").Add<StartPosition>();
      return root;
    }};
  }
};

TEST_F(CircuitRaceSetUp, ARaceWithoutGatesIsShownButNotRunAndSaysWhy) {
  // Must exist before the game starts, or the error raised on starting the race would not be
  // captured.
  platform::LogCapture log;
  CircuitRace& race = TrackOf<CircuitRace>(0);
  StartGame(race);
  // With no target gate, the race still has to get through its frames.
  GetScene().RunFrames(3);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "circuit race \"Circuit race 1\" has no gates: it cannot be run"));
  EXPECT_TRUE(race.Object().Shown());
  EXPECT_EQ(race.TargetGate(), nullptr);
}

}  // namespace
