/*
 * Drives the game screen through whole flights and checks its horizon line, propeller images,
 * flight mode button, gate pointer, buttons and countdown. Tests start a track through the
 * fixture, then change the drone, the settings or the clock and read the widgets after a frame.
 * Freezing time keeps an attitude or a gate where a test puts it. Settings that act at the
 * screen's first showing are stored before the game starts, with listeners joined by then. Whether
 * a restart happened is told by the fixture's count of new games.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/core/screen.h"
#include "platform/scene/camera.h"
#include "platform/core/rect.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/widget.h"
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

// The fixed text before the countdown's number; CountdownNumber matches it whole and reads what
// follows.
const std::string kCountdown = "Propellers destroyed :(\nRestart after... ";

// The helpers name the first two tracks by kind: index 0 is the race, index 1 the free flight.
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
    // A hidden label may still hold an old text, so being shown is checked first. rfind from
    // position 0 matches only at the start.
    if (!MessageShown() || text.rfind(kCountdown, 0) != 0) return -1;
    // Whatever follows the prefix must begin with a number, or std::stoi throws and the test
    // fails.
    return std::stoi(text.substr(kCountdown.size()));
  }
};

// The line lies on the horizon the first-person camera sees: points far off on the level, as the
// camera projects them, fall on it, whatever the drone's pitch and roll, the camera's tilt and the
// window's shape (the field of view follows the aspect).
TEST_F(GameScreenTest, TheHorizonLineLiesOnTheHorizonTheCameraSees) {
  StartGame(FreeFlight());
  // Frozen, so the control law and gravity leave the rotation given here alone.
  platform::Time::SetScale(0);
  // Angles run from 0 to 360 as well as negative, so a pitch of 350 is 10 degrees the other way; a
  // line that took it as a large angle would end up far off.
  const struct {
    float cameraAngle, pitch, roll;  // CameraAngle: positive looks down
    int width, height;
  } cases[] = {
      {0, 0, 0, 1280, 720},     {-35, 0, 0, 1280, 720}, {0, 10, 0, 1280, 720},   {0, 350, 0, 1280, 720},
      {0, 0, 30, 1280, 720},    {-20, 20, 330, 1280, 720}, {35, 5, 10, 1280, 720}, {-35, 0, 0, 1024, 768},
      {-10, 15, 20, 1024, 768}, {-35, 0, 0, 640, 360},  {20, 340, 345, 640, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.cameraAngle << " pitch " << c.pitch << " roll " << c.roll
                                    << " at " << c.width << "x" << c.height);
    platform::Screen::SetSize(c.width, c.height);
    PlayerSettings::SetCameraAngle(c.cameraAngle);
    Drone().Object().SetRotation(platform::math::Euler(c.pitch, 0, c.roll));
    // One frame lets the screen place the line for the new window, camera angle and attitude.
    Frames(1);
    const platform::SceneObject& line = Game().HorizontLine->Object();
    const platform::Vec2 at(line.Position().x, line.Position().y);
    // The line's own x axis after its rotation, which is the direction it is drawn in.
    const Vec3 along = line.Rotation() * Vec3(1, 0, 0);
    EXPECT_NEAR(along.z, 0, 1e-4) << "turned about the screen's normal only";
    const platform::Vec2 direction = glm::normalize(platform::Vec2(along.x, along.y));

    const platform::Camera& camera = *Drone().GetCurrentCamera();
    // Dropping the vertical part and normalizing again gives the heading along the level, however
    // far the camera is tilted.
    Vec3 level = camera.Forward();
    level.y = 0;
    level = glm::normalize(level);
    for (float heading : {-25.0f, 0.0f, 25.0f}) {
      // The point is 500 units away at the camera's own height, so it lies on the horizon. Three
      // headings are taken because a single point could sit on a line of the wrong slope.
      const Vec3 far = camera.Position() + platform::math::AngleAxis(heading, platform::math::kUp) * level * 500.0f;
      const Vec3 seen = camera.WorldToScreenPoint(far);
      // A point behind the camera would project to a meaningless place, so it must be in front
      // first.
      ASSERT_GT(seen.z, 0);
      const platform::Vec2 offset = platform::Vec2(seen.x, seen.y) - at;
      // With a unit direction this cross product is the distance from the line in pixels:
      // direction (1, 0) and offset (30, 0.4) give 0.4, within the one pixel allowed.
      EXPECT_NEAR(direction.x * offset.y - direction.y * offset.x, 0, 1.0) << "off the line, heading " << heading;
    }
  }
  // The fault a pilot saw: the camera tilted up 35 degrees (the slider at 35) in level flight puts
  // the horizon well below the centre, not on it.
  platform::Screen::SetSize(1280, 720);
  PlayerSettings::SetCameraAngle(-35);
  Drone().Object().SetRotation(platform::math::Identity());
  Frames(1);
  // Screen y grows upwards: the centre is at 360 and the line has to be under 144.
  EXPECT_LT(Game().HorizontLine->Object().Position().y, 720 * 0.2f);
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
  ASSERT_GT(position.y, 50) << "nose down: the horizon above the centre";

  // The attitude stays as in the frame before, so a check of the attitude alone would leave the
  // line here.
  line.SetLocalPosition({40, -70, 0});
  line.SetLocalRotation(platform::math::AngleAxis(75, platform::math::kForward));
  Frames(1);
  // Exact equality is meant: the same attitude has to give back the same values, not ones near
  // them.
  EXPECT_EQ(line.LocalPosition(), position);
  EXPECT_EQ(line.LocalRotation(), rotation);
}

TEST_F(GameScreenTest, PropellerImagesShadeFromWhiteToRedToBlackAtTheirAlpha) {
  StartGame(FreeFlight());
  // The values go in the order front right, front left, back right, back left. Full health is
  // white, 0.5 keeps red at 1 and halves green and blue, and 0 is black. Raising the event
  // directly avoids having to damage a propeller.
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
  // Joined after the start, so only changes made by the taps are counted.
  PlayerSettings::ChangeFlyMode.Join([&](FlyMode) { ++changes; });

  Tap(*Game().flymodeBtn);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);
  EXPECT_EQ(FlyModeCaption(), "ANG");
  // The button changes the setting, and the drone must take its mode from there; otherwise caption
  // and flight would disagree.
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
  // Neither an event nor a stored value may result: the button switches between the other two
  // modes only.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(platform::Preferences::Current().GetString("FlyMode"), "HRZ");
  EXPECT_EQ(FlyModeCaption(), "HRZ");
}

TEST_F(GameScreenTest, TheCaptionFollowsAModeChangedElsewhere) {
  PlayerSettings::SetCurrentFlyMode(FlyMode::ANG);
  StartGame(FreeFlight());
  // No tap and no frame follow, so the caption can only be updated by the setting's change event.
  PlayerSettings::SetCurrentFlyMode(FlyMode::HRZ);
  EXPECT_EQ(FlyModeCaption(), "HRZ");
}

TEST_F(GameScreenTest, TimerAndCounterCopyTheRaceEveryFrame) {
  StartGame(Race());
  EXPECT_EQ(Game().timer->text, "00:00:00");
  EXPECT_EQ(Game().counter->text, "0/3");
  // This pass starts the timer and already counts as the first lap, hence 1/3 below.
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
  // The third track has no gate pointer either, so the pointer must stay hidden when going from
  // one such track to another.
  StartGame(TrackAt(2));
  EXPECT_FALSE(Game().pointer->Shown());
}

// The propeller diagram keeps to the window's bottom edge, and the gate pointer never hides under
// it: not on the bottom border (a gate behind or below) nor over a gate seen where the diagram is,
// at every window size the layout is made for.
TEST_F(GameScreenTest, TheGatePointerAndThePropellerDiagramStayApartAtEveryWindowSize) {
  StartGame(TrackAt(0));
  // Keeps the drone and its camera still, so a gate placed relative to the view stays there for
  // the frame that is checked.
  platform::Time::SetScale(0);
  const platform::Widget& diagram = *scene->Find("propsBacking")->Get<platform::Widget>();
  // The pointer object moves, while the drawn mark is a widget found in its children; the overlap
  // has to be measured on the mark.
  const platform::Widget& marker = *Game().pointer->GetInChildren<platform::Widget>();
  auto overlap = [](const platform::Rect& a, const platform::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  const struct {
    int width, height;
  } sizes[] = {{1280, 720}, {1920, 1080}, {1024, 768}, {800, 600}, {640, 720}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    platform::Screen::SetSize(size.width, size.height);
    Frames(1);
    const platform::Rect under = diagram.ScreenRect();
    EXPECT_GE(under.y, 0);
    // The allowed gap follows the diagram's own height, so it shrinks with the window: a height of
    // 68 allows 1.5 pixels.
    EXPECT_LE(under.y, 3 * under.height / 136) << "at the bottom edge, as in the 1280 x 720 layout";

    const platform::Camera& camera = *Drone().GetCurrentCamera();
    const platform::SceneObject& view = camera.Object();
    // The distance in pixels from the eye to the image plane. A pixel offset from the centre
    // divided by it gives the slope of the ray through that pixel: with a focal length of 360, 90
    // pixels down is a slope of -0.25.
    const float focal =
        0.5f * static_cast<float>(camera.PixelHeight()) / std::tan(0.5f * camera.FieldOfView() * platform::math::kDegToRad);
    // A gate seen at the diagram's centre (a direction through that pixel), one straight behind,
    // and one below, out of view.
    const platform::Vec2 centre(under.x + under.width / 2 - size.width / 2.0f, under.y + under.height / 2 - size.height / 2.0f);
    const struct {
      const char* what;
      Vec3 offset;  // in the camera's axes
      bool onBorder;
    } gates[] = {{"seen where the diagram is", Vec3(centre.x / focal, centre.y / focal, 1) * 12.0f, false},
                 {"straight behind", {0, 0, -15}, true},
                 {"below", {0.2f, -40, 3}, true}};
    for (const auto& gate : gates) {
      SCOPED_TRACE(gate.what);
      // The offset is in camera axes, so it is rotated into the world and added to the camera's
      // position. The gate is moved again for each case, since the window's size changes the focal
      // length.
      Race().TargetGate()->Object().SetPosition(view.Position() + view.Rotation() * gate.offset);
      Frames(1);
      const platform::Rect mark = marker.ScreenRect();
      EXPECT_FALSE(overlap(mark, under)) << "mark at " << mark.x << ", " << mark.y;
      const Vec3 at = Game().pointer->Position();
      // Dodging the diagram must not push the pointer out of the window; half a pixel is left for
      // rounding.
      EXPECT_TRUE(at.x > -0.5f && at.x < size.width + 0.5f && at.y > -0.5f && at.y < size.height + 0.5f)
          << at.x << ", " << at.y;
      // Only the gates out of view are held to the border. The one seen behind the diagram may
      // have its mark moved elsewhere, so just the overlap and the window's bounds count for it.
      if (gate.onBorder) {
        EXPECT_NEAR(at.y, 0, 0.5f) << "still on the bottom border";
      }
    }
  }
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
  // Set after the screen was made due, so that this flag alone is what keeps it from opening.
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
  // The tap has to open the rate screen in place of the restart, so the count below must not have
  // moved.
  EXPECT_EQ(Current(), Screens().rate.Get());
  EXPECT_EQ(newGames, games) << "no new game yet";
}

TEST_F(GameScreenTest, AnEmptyStoredControllerSendsThePlayerToTheControllerSelection) {
  platform::Preferences::Current().SetString("InputController", "");
  int applied = 0;
  // Joined before the game starts, since the stored controller is applied during the first
  // showing; a later listener would miss it.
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
  // The whole list is compared, which also rules out a second application during the same showing.
  EXPECT_EQ(applied, std::vector<std::string>{"Radio"});
  EXPECT_TRUE(MyInput::Instance()->InputFromRadio());
  // With the radio chosen the touch stick must be gone, which shows that the input took the
  // setting and not only that the event was raised.
  EXPECT_FALSE(MyInput::Instance()->JL->Shown());

  // Only the first showing does it.
  StartGame(FreeFlight());
  // The list would have two entries if each new game applied the controller again.
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(GameScreenTest, AnUnknownStoredControllerFliesTheTouchSticksAndIsLeftInTheStore) {
  platform::Preferences::Current().SetString("InputController", "Pedals");
  std::vector<std::string> applied;
  PlayerSettings::ChangeInputController.Join([&](const std::string& c) { applied.push_back(c); });
  StartGame(FreeFlight());
  // Listeners get the fallback's name, not the unknown one, so each of them acts on a controller
  // that exists.
  EXPECT_EQ(applied, std::vector<std::string>{"Touchscreen"});
  EXPECT_TRUE(MyInput::Instance()->JL->Shown());
  EXPECT_EQ(platform::Preferences::Current().GetString("InputController", ""), "Pedals")
      << "only the player's own choice replaces what is stored";
}

TEST_F(GameScreenTest, TheDisplayAllocatesNothingPerFrameDuringARace) {
  StartGame(Race());
  PassGate(*Race().gates.front());
  // The timer is running by now, and thirty frames let text buffers and other lazily made storage
  // settle before the count.
  Frames(30);
  const long long before = AllocationCounter::Count();
  Frames(120);
  EXPECT_EQ(AllocationCounter::Count(), before);
  // Shows that the timer's text did change, so the equal counts come from a working display.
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
  // The limit ends the loop if no restart comes; the assertion after it then reports the failure
  // instead of the test hanging.
  while (newGames == games && frames < 400) {
    Frames(1);
    ++frames;
    // The frame that restarts is left out: its message is already gone and would be recorded as
    // -1.
    if (newGames == games) ++framesShowing[CountdownNumber()];
  }
  ASSERT_EQ(newGames, games + 1) << "restarted by itself";
  EXPECT_NEAR(frames, 300, 2) << "about five real seconds at 60 frames a second";
  // count() is used because it does not insert; indexing the map would create the entry it asks
  // about.
  EXPECT_EQ(framesShowing.count(6), 0u) << "6 only in the frame of the break";
  EXPECT_EQ(framesShowing.count(-1), 0u) << "the message stays up until the restart";
  // Five numbers of about 60 frames each make up the 300 frames above. A number never shown reads
  // as 0 and fails.
  for (int n = 5; n >= 1; --n) EXPECT_NEAR(framesShowing[n], 60, 2) << n;

  // A new game: message gone, propellers whole and white again.
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(Game().gameInfo->text, "");
  EXPECT_TRUE(Game().Aim->Object().Shown());
  EXPECT_TRUE(Game().HorizontLine->Object().Shown());
  EXPECT_TRUE(health.PropsIsActive());
  EXPECT_EQ(Game().propFR->color, (Color{1, 1, 1, alpha}));
  // Longer than a whole countdown, so one left running after the restart would show up as a second
  // new game.
  RealSeconds(6);
  EXPECT_EQ(newGames, games + 1) << "one restart only";
}

TEST_F(GameScreenTest, TheCountdownRestartsThroughTheRateScreenWhenItIsDue) {
  StartGame(FreeFlight());
  CrashIntoWall();
  // Made due only after the crash: the countdown has to ask at its end, not when it begins.
  MakeRateScreenDue();
  const int games = newGames;
  // Half a second past the five that the countdown takes.
  RealSeconds(5.5);
  EXPECT_EQ(Current(), Screens().rate.Get());
  EXPECT_EQ(newGames, games);
}

TEST_F(GameScreenTest, OpeningTheOptionsDuringTheCountdownCancelsIt) {
  StartGame(FreeFlight());
  CrashIntoWall();
  RealSeconds(1);
  // The break's frame showed 6 and the following second used up 5.
  ASSERT_EQ(CountdownNumber(), 4);
  const int games = newGames;

  Tap(*Game().menuBtn);
  ASSERT_EQ(Current(), Screens().options.Get());
  // More than the rest of the countdown, so a timer still running behind the options would restart
  // the game here.
  RealSeconds(7);
  EXPECT_EQ(newGames, games);

  // Back from the options to the same flight, as the options screen does.
  Screens().Game();
  Frames(1);
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(Game().gameInfo->text, "");
  EXPECT_TRUE(Game().Aim->Object().Shown());
  // Cancelling the countdown does not mend the propellers; only a new game does, as the tap on
  // restart shows below.
  EXPECT_FALSE(Drone().GetPropHealth()->PropsIsActive()) << "still broken";
  // Coming back must not begin the countdown again, although the propellers are still broken.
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
  // Moves past the break's own frame, which alone shows 6, so the number noted next is one of the
  // running countdown.
  Frames(1);
  const int shown = CountdownNumber();
  platform::Time::SetScale(0);
  // Real time passes but game time does not. The countdown is paced in real seconds, so it must
  // look at the scale itself, or it would run out and restart under a frozen game.
  RealSeconds(7);
  EXPECT_EQ(CountdownNumber(), shown);
  EXPECT_EQ(Current(), Screens().game.Get());
}

}  // namespace
