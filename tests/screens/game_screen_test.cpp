#include <gtest/gtest.h>

#include <map>
#include <string>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/core/math.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "screens/game_screen.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"
#include "support/alloc_counter.h"
#include "support/screens_fixture.h"
#include "world/circuit_race.h"
#include "world/gate.h"

namespace {

using platform::Color;
using platform::Vec3;
using testsupport::ScreensFixture;

const std::string kCountdown = "Propellers destroyed :(\nRestart after... ";

class GameScreenTest : public ScreensFixture {
 protected:
  GameScreen& Game() { return ScreenOf<GameScreen>(Screens().game); }
  CircuitRace& Race() { return dynamic_cast<CircuitRace&>(TrackAt(0)); }
  Track& FreeFlight() { return TrackAt(1); }
  const std::string& FlyModeCaption() { return Game().flymodeBtn->Caption()->text; }
  bool MessageShown() { return Game().gameInfo->Object().Shown(); }
  /// The number the countdown shows, or -1 when no countdown text is shown.
  int CountdownNumber() {
    const std::string& text = Game().gameInfo->text;
    if (!MessageShown() || text.rfind(kCountdown, 0) != 0) return -1;
    return std::stoi(text.substr(kCountdown.size()));
  }
};

TEST_F(GameScreenTest, TheHorizonLineMovesWithPitchAndTurnsAgainstRoll) {
  StartGame(FreeFlight());
  // Frozen, so the control law and gravity leave the rotation given here alone.
  platform::Time::SetScale(0);
  const struct {
    float pitch, roll;
    float y, turn;
  } cases[] = {{0, 0, 0, 0}, {10, 0, 50, 0}, {350, 0, -50, 0}, {0, 30, 0, -30}, {20, 330, 100, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " roll " << c.roll);
    Drone().Object().SetRotation(platform::math::Euler(c.pitch, 0, c.roll));
    Frames(1);
    const platform::SceneObject& line = Game().HorizontLine->Object();
    EXPECT_NEAR(line.LocalPosition().x, 0, 1e-4);
    EXPECT_NEAR(line.LocalPosition().y, c.y, 1e-3);
    EXPECT_NEAR(line.LocalPosition().z, 0, 1e-4);
    // About the screen's normal only: the line's own right turns by the expected angle in the plane.
    const Vec3 right = line.LocalRotation() * Vec3(1, 0, 0);
    const float radians = c.turn * platform::math::kDegToRad;
    EXPECT_NEAR(right.x, std::cos(radians), 1e-4);
    EXPECT_NEAR(right.y, std::sin(radians), 1e-4);
    EXPECT_NEAR(right.z, 0, 1e-4);
  }
}

// The line is only set again when the attitude changes; one moved or turned by anything else
// is put back at the next frame all the same.
TEST_F(GameScreenTest, TheHorizonLineComesBackWhereTheAttitudePutsItAfterBeingMoved) {
  StartGame(FreeFlight());
  platform::Time::SetScale(0);
  Drone().Object().SetRotation(platform::math::Euler(20, 0, 30));
  Frames(1);
  platform::SceneObject& line = Game().HorizontLine->Object();
  const Vec3 position = line.LocalPosition();
  const platform::Quat rotation = line.LocalRotation();
  ASSERT_NEAR(position.y, 100, 1e-3);

  line.SetLocalPosition({40, -70, 0});
  line.SetLocalRotation(platform::math::AngleAxis(75, platform::math::kForward));
  Frames(1);
  EXPECT_EQ(line.LocalPosition(), position);
  EXPECT_EQ(line.LocalRotation(), rotation);
}

TEST_F(GameScreenTest, PropellerImagesShadeFromWhiteToRedToBlackAtTheirAlpha) {
  StartGame(FreeFlight());
  Drone().GetPropHealth()->HealthUpdate.Raise(1, 0.5f, 0, 1);
  const float alpha = 100 / 255.0f;
  EXPECT_EQ(Game().propFR->color, (Color{1, 1, 1, alpha}));
  EXPECT_EQ(Game().propFL->color, (Color{1, 0.5f, 0.5f, alpha}));
  EXPECT_EQ(Game().propBR->color, (Color{0, 0, 0, alpha}));
  EXPECT_EQ(Game().propBL->color, (Color{1, 1, 1, alpha}));
}

TEST_F(GameScreenTest, TheFlightModeButtonTogglesBetweenRateAndAngleMode) {
  PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
  StartGame(FreeFlight());
  EXPECT_EQ(FlyModeCaption(), "ACR");
  int changes = 0;
  PlayerSettings::ChangeFlyMode.Join([&](FlyMode) { ++changes; });

  Tap(*Game().flymodeBtn);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);
  EXPECT_EQ(FlyModeCaption(), "ANG");
  EXPECT_EQ(Drone().CurrentFlyMode(), FlyMode::ANG);
  Tap(*Game().flymodeBtn);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ACR);
  EXPECT_EQ(FlyModeCaption(), "ACR");
  EXPECT_EQ(changes, 2);
}

TEST_F(GameScreenTest, TheFlightModeButtonLeavesHorizonModeAlone) {
  PlayerSettings::SetCurrentFlyMode(FlyMode::HRZ);
  StartGame(FreeFlight());
  EXPECT_EQ(FlyModeCaption(), "HRZ");
  int changes = 0;
  PlayerSettings::ChangeFlyMode.Join([&](FlyMode) { ++changes; });

  Tap(*Game().flymodeBtn);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(platform::Preferences::Current().GetString("FlyMode"), "HRZ");
  EXPECT_EQ(FlyModeCaption(), "HRZ");
}

TEST_F(GameScreenTest, TheCaptionFollowsAModeChangedElsewhere) {
  PlayerSettings::SetCurrentFlyMode(FlyMode::ANG);
  StartGame(FreeFlight());
  PlayerSettings::SetCurrentFlyMode(FlyMode::HRZ);
  EXPECT_EQ(FlyModeCaption(), "HRZ");
}

TEST_F(GameScreenTest, TimerAndCounterCopyTheRaceEveryFrame) {
  StartGame(Race());
  EXPECT_EQ(Game().timer->text, "00:00:00");
  EXPECT_EQ(Game().counter->text, "0/3");
  PassGate(*Race().gates.front());
  RealSeconds(0.5);
  EXPECT_EQ(Game().counter->text, "1/3");
  EXPECT_EQ(Game().timer->text, Race().Timer());
  EXPECT_NE(Game().timer->text, "00:00:00");
}

TEST_F(GameScreenTest, TheGatePointerShowsOnlyOnARace) {
  StartGame(Race());
  EXPECT_TRUE(Game().pointer->Shown());
  StartGame(FreeFlight());
  EXPECT_FALSE(Game().pointer->Shown());
  StartGame(TrackAt(2));
  EXPECT_FALSE(Game().pointer->Shown());
}

TEST_F(GameScreenTest, MenuOpensTheOptionsAndFreezesTheFlight) {
  StartGame(FreeFlight());
  Tap(*Game().menuBtn);
  EXPECT_EQ(Current(), Screens().options.Get());
  EXPECT_EQ(platform::Time::Scale(), 0);
}

TEST_F(GameScreenTest, RestartStartsANewGameWhenTheRateScreenIsNotDue) {
  StartGame(FreeFlight());
  MakeRateScreenDue();
  PlayerStats::SetRateScreenAlreadyShown(1);
  const int games = newGames;
  Tap(*Game().restartBtn);
  EXPECT_EQ(newGames, games + 1);
  EXPECT_EQ(Current(), Screens().game.Get());
}

TEST_F(GameScreenTest, RestartOpensTheRateScreenInsteadWhenItIsDue) {
  StartGame(FreeFlight());
  MakeRateScreenDue();
  const int games = newGames;
  Tap(*Game().restartBtn);
  EXPECT_EQ(Current(), Screens().rate.Get());
  EXPECT_EQ(newGames, games) << "no new game yet";
}

TEST_F(GameScreenTest, AnEmptyStoredControllerSendsThePlayerToTheControllerSelection) {
  platform::Preferences::Current().SetString("InputController", "");
  int applied = 0;
  PlayerSettings::ChangeInputController.Join([&](const std::string&) { ++applied; });
  StartGame(FreeFlight());
  EXPECT_EQ(Current(), Screens().selectController.Get());
  EXPECT_EQ(applied, 0);
}

TEST_F(GameScreenTest, TheStoredControllerIsAppliedAgainAtTheFirstShowing) {
  platform::Preferences::Current().SetString("InputController", "Radio");
  std::vector<std::string> applied;
  PlayerSettings::ChangeInputController.Join([&](const std::string& c) { applied.push_back(c); });
  StartGame(FreeFlight());
  EXPECT_EQ(applied, std::vector<std::string>{"Radio"});
  EXPECT_TRUE(MyInput::Instance()->InputFromRadio());
  EXPECT_FALSE(MyInput::Instance()->JL->Shown());

  // Only the first showing does it.
  StartGame(FreeFlight());
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(GameScreenTest, TheDisplayAllocatesNothingPerFrameDuringARace) {
  StartGame(Race());
  PassGate(*Race().gates.front());
  Frames(30);
  const long long before = AllocationCounter::Count();
  Frames(120);
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_NE(Game().timer->text, "00:00:00");
}

TEST_F(GameScreenTest, BrokenPropellersCountDownFromSixAndRestartAboutFiveRealSecondsLater) {
  StartGame(FreeFlight());
  const int games = newGames;
  CrashIntoWall();
  PropHealth& health = *Drone().GetPropHealth();
  // The frame of the break shows 6, without the aim and the horizon line.
  EXPECT_EQ(CountdownNumber(), 6);
  EXPECT_FALSE(Game().Aim->Object().Shown());
  EXPECT_FALSE(Game().HorizontLine->Object().Shown());
  // The right propellers touched the wall: broken and black; the left ones are intact.
  const float alpha = 100 / 255.0f;
  EXPECT_EQ(Game().propFR->color, (Color{0, 0, 0, alpha}));
  EXPECT_EQ(Game().propBR->color, (Color{0, 0, 0, alpha}));
  EXPECT_EQ(Game().propFL->color, (Color{1, 1, 1, alpha}));
  EXPECT_EQ(health.FL(), 1);

  std::map<int, int> framesShowing;
  int frames = 0;
  while (newGames == games && frames < 400) {
    Frames(1);
    ++frames;
    if (newGames == games) ++framesShowing[CountdownNumber()];
  }
  ASSERT_EQ(newGames, games + 1) << "restarted by itself";
  EXPECT_NEAR(frames, 300, 2) << "about five real seconds at 60 frames a second";
  EXPECT_EQ(framesShowing.count(6), 0u) << "6 only in the frame of the break";
  EXPECT_EQ(framesShowing.count(-1), 0u) << "the message stays up until the restart";
  for (int n = 5; n >= 1; --n) EXPECT_NEAR(framesShowing[n], 60, 2) << n;

  // A new game: message gone, propellers whole and white again.
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(Game().gameInfo->text, "");
  EXPECT_TRUE(Game().Aim->Object().Shown());
  EXPECT_TRUE(Game().HorizontLine->Object().Shown());
  EXPECT_TRUE(health.PropsIsActive());
  EXPECT_EQ(Game().propFR->color, (Color{1, 1, 1, alpha}));
  RealSeconds(6);
  EXPECT_EQ(newGames, games + 1) << "one restart only";
}

TEST_F(GameScreenTest, TheCountdownRestartsThroughTheRateScreenWhenItIsDue) {
  StartGame(FreeFlight());
  CrashIntoWall();
  MakeRateScreenDue();
  const int games = newGames;
  RealSeconds(5.5);
  EXPECT_EQ(Current(), Screens().rate.Get());
  EXPECT_EQ(newGames, games);
}

TEST_F(GameScreenTest, OpeningTheOptionsDuringTheCountdownCancelsIt) {
  StartGame(FreeFlight());
  CrashIntoWall();
  RealSeconds(1);
  ASSERT_EQ(CountdownNumber(), 4);
  const int games = newGames;

  Tap(*Game().menuBtn);
  ASSERT_EQ(Current(), Screens().options.Get());
  RealSeconds(7);
  EXPECT_EQ(newGames, games);

  // Back from the options to the same flight, as the options screen does.
  Screens().Game();
  Frames(1);
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(Game().gameInfo->text, "");
  EXPECT_TRUE(Game().Aim->Object().Shown());
  EXPECT_FALSE(Drone().GetPropHealth()->PropsIsActive()) << "still broken";
  RealSeconds(7);
  EXPECT_EQ(newGames, games) << "the player restarts by hand";
  EXPECT_FALSE(MessageShown());

  Tap(*Game().restartBtn);
  EXPECT_EQ(newGames, games + 1);
  EXPECT_TRUE(Drone().GetPropHealth()->PropsIsActive());
}

TEST_F(GameScreenTest, TheCountdownWaitsWhileTheGameIsFrozen) {
  StartGame(FreeFlight());
  CrashIntoWall();
  Frames(1);
  const int shown = CountdownNumber();
  platform::Time::SetScale(0);
  RealSeconds(7);
  EXPECT_EQ(CountdownNumber(), shown);
  EXPECT_EQ(Current(), Screens().game.Get());
}

}  // namespace
