/*
 * Flies a one-gate race to its end and checks what the finish screen then shows, stores and leads
 * to. FlyRace drives the gate, which completes the race and brings the screen up; the tests then
 * read its labels or tap its buttons. Expected times come from the race's own timer and lap list,
 * not from fixed numbers, because the frames run decide the exact value. Tests about records need
 * the first run to start with no best time stored, and make the second run slower on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/scene/camera.h"
#include "platform/ui/label.h"
#include "platform/io/preferences.h"
#include "platform/core/rect.h"
#include "platform/ui/widget.h"
#include "platform/audio/sound_source.h"
#include "platform/scene/time.h"
#include "screens/finish_screen.h"
#include "screens/select_location_screen.h"
#include "screens/select_racing_track_screen.h"
#include "support/screens_fixture.h"
#include "world/circuit_race.h"
#include "world/gate.h"

namespace {

using testsupport::ScreensFixture;

// Adds access to the first track as a race and to the finish screen, on top of the shared screens
// fixture.
class FinishScreenTest : public ScreensFixture {
 protected:
  // The cast is to a reference, so a first track of another kind throws std::bad_cast here instead
  // of giving a null.
  CircuitRace& Race() { return dynamic_cast<CircuitRace&>(TrackAt(0)); }
  FinishScreen& Finish() { return ScreenOf<FinishScreen>(Screens().finish); }

  /// Three passes of the race's only gate, `seconds` of real time apart: the first starts the
  /// timer, each counts a lap, the third completes the race.
  void FlyRace(double seconds) {
    Gate& gate = *Race().gates.front();
    PassGate(gate);
    RealSeconds(seconds);
    PassGate(gate);
    RealSeconds(seconds);
    PassGate(gate);
  }
  // Formats the live timer, so it must be read before another run starts if the old time is
  // wanted.
  std::string TimeText() { return Race().TimerValueToString(Race().MyTimer()); }
};

TEST_F(FinishScreenTest, CompletingARaceShowsTheTimeWithTheFirstRecordAndFreezesTheFlight) {
  StartGame(Race());
  FlyRace(1.0);
  ASSERT_EQ(Current(), Screens().finish.Get());
  EXPECT_EQ(platform::Time::Scale(), 0);
  EXPECT_TRUE(main->GameIsOn());
  // Two waits of one second lie between the three passes, hence more than 2.
  EXPECT_GT(Race().MyTimer(), 2.0f);
  EXPECT_EQ(Finish().finishInfo->text, "Your time:\n" + TimeText() + "\nThis is a new record!!!");
  EXPECT_EQ(Finish().Info(), Finish().finishInfo->text);
  EXPECT_EQ(Finish().header->text, "Track completed!") << "the heading is the scene set-up's";

  // Frozen: the race time does not move on while the screen shows.
  const float time = Race().MyTimer();
  // The wait is in real time, which goes on at scale 0; only a race timer tied to game time stays
  // put.
  RealSeconds(1);
  EXPECT_EQ(Race().MyTimer(), time);
}

// Beside the finish text, one line per lap and, from the second run on, the run against the
// best time before it; both inside the screen's panel, apart.
TEST_F(FinishScreenTest, BesideTheFinishTextTheLapTimesAndTheRunAgainstTheBestShow) {
  StartGame(Race());
  FlyRace(0.5);
  ASSERT_EQ(Current(), Screens().finish.Get());
  // A reference to the label's own string: after the second run the same name reads the new text.
  const std::string& laps = Finish().lapTimes->text;
  EXPECT_EQ(laps, Race().LapReport());
  // Three laps take two line breaks; a line comparing with the best time would add a third.
  EXPECT_EQ(std::count(laps.begin(), laps.end(), '\n'), 2) << laps;
  EXPECT_EQ(laps.rfind("Lap 1  ", 0), 0u) << laps;
  EXPECT_EQ(laps.find("to best"), std::string::npos) << "no best time before the first run";

  const platform::Rect panel = Find<platform::Widget>("Panel").ScreenRect();
  const platform::Rect info = Finish().finishInfo->ScreenRect();
  const platform::Rect lapsRect = Finish().lapTimes->ScreenRect();
  // Only the horizontal extent is compared, the direction in which the two texts could collide.
  for (const platform::Rect& r : {info, lapsRect}) {
    EXPECT_GE(r.x, panel.x);
    EXPECT_LE(r.x + r.width, panel.x + panel.width);
  }
  EXPECT_LE(info.x + info.width, lapsRect.x) << "side by side";

  Tap(*Finish().restartBtn);
  Frames(1);
  // Slower than the first run: about 3 s against 1 s, so the difference is positive and begins
  // with +00:0.
  FlyRace(1.5);
  ASSERT_EQ(Current(), Screens().finish.Get());
  EXPECT_EQ(laps, Race().LapReport());
  EXPECT_NE(laps.find("\nto best  +00:0"), std::string::npos) << laps;
}

TEST_F(FinishScreenTest, RestartFliesTheSameTrackAgainFromItsStart) {
  StartGame(Race());
  FlyRace(0.5);
  ASSERT_EQ(Current(), Screens().finish.Get());
  const int games = newGames;
  // Silenced first, so that a playing sound below can only come from the tap on the restart
  // button.
  main->sound->Tap()->Stop();

  Tap(*Finish().restartBtn);
  EXPECT_TRUE(main->sound->Tap()->IsPlaying()) << "the click sound";
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_EQ(main->SelectedTrack.Get(), &Race());
  EXPECT_TRUE(Race().Object().Shown());
  // Lap count and timer must both be back at zero, or the new run would carry on from the finished
  // one.
  EXPECT_EQ(Race().RaceInfo(), "0/3");
  EXPECT_EQ(Race().Timer(), "00:00:00");
  const platform::Vec3 start = Race().StartPosition().Position();
  const platform::Vec3 at = Drone().Object().Position();
  EXPECT_NEAR(at.x, start.x, 1e-4);
  EXPECT_NEAR(at.y, start.y, 1e-4);
  EXPECT_NEAR(at.z, start.z, 1e-4);
}

TEST_F(FinishScreenTest, MenuReturnsToTheMainMenuWithTheDroneBeforeTheMenuCamera) {
  StartGame(Race());
  FlyRace(0.5);
  ASSERT_EQ(Current(), Screens().finish.Get());

  Tap(*Finish().menuBtn);
  EXPECT_EQ(Current(), Screens().mainMenu.Get());
  EXPECT_FALSE(main->GameIsOn());
  // In the menu the drone hangs under the camera object, so its parent tells that it was moved
  // there.
  EXPECT_EQ(Drone().Object().Parent(), &main->_camera->Object());
  // Finishing set the scale to 0; leaving by the menu has to undo that, or the menu would stand
  // still.
  EXPECT_EQ(platform::Time::Scale(), 1);
}

TEST_F(FinishScreenTest, ASlowerSecondRunReplacesTheMessageWithoutARecord) {
  StartGame(Race());
  FlyRace(0.5);
  // A copy, since the label's text is replaced by the second run.
  const std::string first = Finish().finishInfo->text;
  ASSERT_NE(first.find("record"), std::string::npos);

  Tap(*Finish().restartBtn);
  Frames(1);
  FlyRace(1.5);
  ASSERT_EQ(Current(), Screens().finish.Get());
  // The whole text is compared, so a record line after the time would fail here.
  EXPECT_EQ(Finish().finishInfo->text, "Your time:\n" + TimeText());
  EXPECT_NE(Finish().finishInfo->text, first);
}

TEST_F(FinishScreenTest, TheStoredBestTimeShowsOnTheTrackSelectionNextTime) {
  StartGame(Race());
  FlyRace(0.5);
  const std::string best = TimeText();
  // The default of 0 is what a missing entry would give, and it cannot equal the time of a flown
  // race.
  EXPECT_FLOAT_EQ(platform::Preferences::Current().GetFloat(Race().TrackInfoSaveName(), 0), Race().MyTimer());
  // The only gate: the pass that starts the timer counts the first lap, of no time; the best lap is
  // the faster of the other two.
  const std::vector<double>& laps = Race().LapTimes();
  ASSERT_EQ(laps.size(), 3u);
  EXPECT_EQ(laps[0], 0);
  // The laps are doubles while preferences hold floats, so the expected value is narrowed the same
  // way before comparing.
  const float lap = static_cast<float>(std::min(laps[1], laps[2]));
  EXPECT_FLOAT_EQ(platform::Preferences::Current().GetFloat(Race().TrackInfoSaveName() + "_lap", 0), lap);

  Tap(*Finish().menuBtn);
  Screens().SelectLocation();
  Frames(1);
  // The location's OK button leads on to the track selection, whose text must come from the values
  // stored above.
  Tap(*ScreenOf<SelectLocationScreen>(Screens().selectLocation).OkBtn);
  EXPECT_EQ(ScreenOf<SelectRacingTrackScreen>(Screens().selectRacingTrack).TrackInfo->text,
            "best time:\n" + best + "\nbest lap:\n" + Race().TimerValueToString(lap));
}

}  // namespace
