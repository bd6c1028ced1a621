/*
 * Drives the game controller through its transitions, from menu to flight, to the finish screen
 * and back to the menu, and checks the order of the events along with cameras, gravity, time scale
 * and the drone's pose. Most tests run on the shared game fixture: a test brings the game into a
 * state, calls Record(), makes one transition and compares the log the listeners wrote. Time
 * passes only in counted frames and steps, so the glide on the menu can be measured move by move.
 * The last tests build scenes by hand or none, to see what a missing drone or hub leads to.
 */
#include "game/main_controller.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "platform/physics/box_collider.h"
#include "platform/scene/camera.h"
#include "platform/scene/frame_clock.h"
#include "platform/core/log.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/routine.h"
#include "platform/core/screen.h"
#include "platform/scene/time.h"
#include "screens/finish_screen.h"
#include "support/control_pairs.h"
#include "support/game_fixture.h"
#include "support/release_checks.h"
#include "world/fly_place.h"
#include "world/start_position.h"
#include "world/track.h"

namespace {

using platform::Quat;
using platform::Time;
using platform::Vec2;
using platform::Vec3;
using testing::ElementsAre;
namespace math = platform::math;

// Both points are local to the menu camera, the drone's parent on the menu. They differ by (1.18,
// -0.05, -0.4), so the glide is sqrt(1.3924 + 0.0025 + 0.16) = 1.247 units long, the length the
// glide tests count on.
const Vec3 kGlideStart{-1.5f, -0.5f, 1.2f};
const Vec3 kGlideTarget{-0.32f, -0.55f, 0.8f};
// At one unit per second this is also the distance a glide covers in a frame.
constexpr float kFrame = 1.0f / 60.0f;

// The tolerance holds for each axis on its own, not for the distance between the points.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

/// Same rotation (q and -q are the same one).
void ExpectSameRotation(const Quat& actual, const Quat& expected, const char* what) {
  // For unit quaternions the dot product is the cosine of half the angle between them, so a
  // tolerance of 1e-6 lets through about 0.16 degrees.
  EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0f, 1e-6f) << what;
}

/// A track with a finish text of the test's choosing and its own start marker.
class TextTrack : public Track {
 public:
  void SetMessage(const std::string& message) { SetFinishMessage(message); }
};

class MainControllerTest : public testsupport::GameFixture {
 protected:
  /// Joins every event the two transitions raise, noting the state the listener sees.
  void Record() {
    // The line is built inside the callback, so it tells which steps were already done when the
    // event was raised. A later switch of the camera, for example, does not show in it.
    Main().ChangedGameState.Join([this](bool on) {
      log.push_back(fmt::format("state {} gameIsOn={} gravity={} menuCamera={}", on, Main().GameIsOn(),
                                Body().UseGravity(), MenuCamera().Object().ShownSelf()));
    });
    Drone().Restarting.Join([this] {
      const bool atStart = glm::length(Drone().Object().Position() - StartPoint()) < 1e-5f;
      log.push_back(fmt::format("restarting parent={} droneCamera={} menuCamera={} atStart={} still={}",
                                Drone().Object().Parent() == Main().Object().Parent() ? "hub's" : "other",
                                DroneCamera().Object().ShownSelf(), MenuCamera().Object().ShownSelf(), atStart,
                                Body().Velocity() == Vec3(0, 0, 0)));
    });
    // The scale is logged with the sound to pin that it has already changed when the sound is
    // asked for: 1.75 for a flight, 1 for the menu.
    Screens().NeedPropSound.Join([this](bool on) { log.push_back(fmt::format("propSound {} scale={}", on, Time::Scale())); });
    Screens().NeedBackGroundMusic.Join([this](bool on) { log.push_back(fmt::format("music {}", on)); });
    Props().HealthUpdate.Join([this](float fr, float fl, float br, float bl) {
      log.push_back(fmt::format("health {} {} {} {}", fr, fl, br, bl));
    });
    // Listeners hear of the new game while the game screen is up and the track still hidden; the
    // tests check afterwards that the track did appear.
    Main().NewGameIsStart.Join([this] {
      log.push_back(fmt::format("newGame gameScreen={} track={}", Screens().game->ShownSelf(),
                                FreeFlightTrack().Object().ShownSelf()));
    });
  }

  /// Frames until the drone sits at the glide's target; the number of frames it took.
  int FramesUntilGlideEnds(int limit = 400) {
    for (int frames = 1; frames <= limit; ++frames) {
      Frames(1);
      // The exact comparison works because a glide's last move ends on the target itself. At least
      // one frame runs, so a drone already there gives 1; running out of frames gives -1, which
      // callers catch by asserting a result above 0.
      if (Drone().Object().LocalPosition() == kGlideTarget) return frames;
    }
    return -1;
  }

  // Stays empty until Record() is called, so events from getting the game into its starting state
  // are left out.
  std::vector<std::string> log;
};

// The test makes no transition of its own: it reads what the start-up alone has left.
TEST_F(MainControllerTest, TheFirstFrameOpensTheMainMenuWithTheDroneInFrontOfTheMenuCamera) {
  EXPECT_FALSE(Main().GameIsOn());
  EXPECT_EQ(Screens().Current(), Screens().mainMenu.Get());
  EXPECT_EQ(Time::Scale(), 1.0f);
  EXPECT_TRUE(MenuCamera().IsOn());
  EXPECT_FALSE(DroneCamera().IsOn());
  // The camera takes the pose of the place's marker, (0, 2, -5) in the fixture.
  ExpectNear(MenuCamera().Object().Position(), Vec3(0, 2, -5), 1e-6f, "menu camera");
  EXPECT_EQ(Drone().Object().Parent(), &MenuCamera().Object());
  ExpectSameRotation(Drone().Object().LocalRotation(), math::Euler(25, 135, -10), "drone in front of the camera");
  EXPECT_FALSE(Body().UseGravity());
  EXPECT_NEAR(MenuCamera().FieldOfView(), 58.7155f, 1e-3f);
}

TEST_F(MainControllerTest, StartNewGameRunsItsStepsInOrder) {
  Record();
  Main().SelectedPlace = &Place();
  Main().SelectedTrack = &FreeFlightTrack();
  Main().StartNewGame();

  // ElementsAre fails on an extra, missing or swapped event. The menu camera is still on at the
  // state event; by the restarting event the cameras have switched and the drone, off the menu
  // camera, stands still at the start, so a listener there can rely on its pose.
  EXPECT_THAT(log, ElementsAre("state true gameIsOn=true gravity=true menuCamera=true",
                               "restarting parent=hub's droneCamera=true menuCamera=false atStart=true still=true",
                               "propSound true scale=1.75", "music false", "health 1 1 1 1",
                               "newGame gameScreen=true track=false"));
  EXPECT_TRUE(FreeFlightTrack().Object().ShownSelf()) << "the track is shown last";
  EXPECT_TRUE(Main().GameIsOn());
  EXPECT_EQ(Screens().Current(), Screens().game.Get());
  EXPECT_EQ(Time::Scale(), 1.75f);
  EXPECT_FALSE(MenuCamera().IsOn());
  EXPECT_TRUE(DroneCamera().IsOn());
  ExpectSameRotation(Drone().Object().Rotation(), math::Identity(), "start marker's rotation");
}

TEST_F(MainControllerTest, OpenMainMenuRunsItsStepsInOrderAndPutsTheDroneBackInFrontOfTheCamera) {
  StartFreeFlight();
  SetSticks(Vec2(0.3f, StickForThrottle(1)));
  Step(30);
  // Without real speed here, the check for zero velocity after the menu opens would prove nothing.
  ASSERT_GT(glm::length(Body().Velocity()), 0.5f);
  // The camera takes the marker's pose as it is when the menu opens.
  platform::SceneObject& marker = *GetScene().Find("mainMenuCamPosition");
  marker.SetLocalPosition(Vec3(1, 3, -4));
  marker.SetLocalRotation(math::Euler(10, 30, 0));
  Record();
  const float lastFrame = Time::UnscaledDelta();

  Main().OpenMainMenu();

  // Gravity is already off at the state event, while the menu camera is not yet on. No restarting,
  // health or newGame line may appear: those belong to starting a game.
  EXPECT_THAT(log, ElementsAre("state false gameIsOn=false gravity=false menuCamera=false",
                               "propSound false scale=1", "music true"));
  EXPECT_FALSE(Main().GameIsOn());
  EXPECT_EQ(Screens().Current(), Screens().mainMenu.Get());
  EXPECT_TRUE(MenuCamera().IsOn());
  EXPECT_FALSE(DroneCamera().IsOn());
  ExpectNear(MenuCamera().Object().Position(), Vec3(1, 3, -4), 1e-6f, "menu camera");
  ExpectSameRotation(MenuCamera().Object().Rotation(), math::Euler(10, 30, 0), "menu camera");
  EXPECT_EQ(Drone().Object().Parent(), &MenuCamera().Object());
  ExpectSameRotation(Drone().Object().LocalRotation(), math::Euler(25, 135, -10), "menu pose");
  EXPECT_EQ(Body().Velocity(), Vec3(0, 0, 0));
  // The glide began at its start point and has already taken its first step, of the last
  // frame's real time.
  const Vec3 firstStep = kGlideStart + glm::normalize(kGlideTarget - kGlideStart) * lastFrame;
  ExpectNear(Drone().Object().LocalPosition(), firstStep, 1e-5f, "glide's first step");
}

TEST_F(MainControllerTest, HorizontalFieldsOfViewBecomeVerticalOnesAtTheScreensAspect) {
  struct Case {
    int width, height;
    float menuCamera;   // 90 degrees horizontal
    float droneCamera;  // 100 degrees horizontal
  };
  // The vertical angle is 2 atan(tan(horizontal / 2) / aspect). At 1280 x 720 the aspect is
  // 1.7778, so 90 degrees gives 2 atan(1 / 1.7778) = 58.7155 and 100 degrees gives 2 atan(1.19175
  // / 1.7778) = 67.6727. On a square screen both angles stay as they are.
  const Case cases[] = {
      {1280, 720, 58.7155f, 67.6727f},
      {1024, 768, 73.7398f, 83.5816f},
      {800, 800, 90.0f, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.width, c.height));
    platform::Screen::SetSize(c.width, c.height);
    Main().OpenMainMenu();
    EXPECT_NEAR(MenuCamera().FieldOfView(), c.menuCamera, 1e-3f);
    StartFreeFlight();
    EXPECT_NEAR(DroneCamera().FieldOfView(), c.droneCamera, 1e-3f);
  }
}

// A resize or a switch to fullscreen during a flight or on the menu keeps both views as wide: the
// vertical field of view follows the new aspect at once, not at the next start.
TEST_F(MainControllerTest, AWindowResizedLaterKeepsTheHorizontalFieldsOfView) {
  struct Case {
    int width, height;
    float menuCamera, droneCamera;
  };
  // The size the test starts from comes last, so each case is a real change, also when the second
  // loop begins again with 1024 x 768.
  const Case cases[] = {{1024, 768, 73.7398f, 83.5816f}, {800, 800, 90.0f, 100.0f}, {1280, 720, 58.7155f, 67.6727f}};
  platform::Screen::SetSize(1280, 720);
  StartFreeFlight();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.width, c.height));
    platform::Screen::SetSize(c.width, c.height);
    // One frame, with no transition, is all the view gets to follow the new size.
    Frames(1);
    EXPECT_NEAR(DroneCamera().FieldOfView(), c.droneCamera, 1e-3f);
  }
  Main().OpenMainMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", c.width, c.height));
    platform::Screen::SetSize(c.width, c.height);
    Frames(1);
    EXPECT_NEAR(MenuCamera().FieldOfView(), c.menuCamera, 1e-3f);
  }
}

// The same glide runs at the menu's normal time scale and at scale 0, which shows that it follows
// real time and not game time.
struct GlideCase {
  const char* name;
  bool frozen;  // a screen with time scale 0 shows while the drone glides
};

class MainMenuGlideTest : public MainControllerTest, public testing::WithParamInterface<GlideCase> {};

TEST_P(MainMenuGlideTest, TheDroneGlidesAtOneUnitPerRealSecondAndThenHoversWithoutFalling) {
  StartFreeFlight();
  Step(20);
  Frames(1);  // the glide's first step, taken at once, uses the last frame's time
  Main().OpenMainMenu();
  if (GetParam().frozen) {
    Screens().Rate();
    ASSERT_EQ(Time::Scale(), 0.0f);
  }
  // The baseline for both endings: frozen, the count must not move at all; otherwise it must grow
  // well past this.
  const std::uint64_t steps = GetScene().StepCount();

  // Every frame moves the drone one frame's real time along the straight line to the target.
  Vec3 last = Drone().Object().LocalPosition();
  // Starts with the step already taken inside OpenMainMenu, so the sum covers the whole path.
  float travelled = glm::length(last - kGlideStart);
  EXPECT_NEAR(travelled, kFrame, 1e-5f) << "the first step is taken at once";
  int frames = 0;
  // The cap turns a glide that never arrives into a failed assertion below instead of an endless
  // loop.
  while (last != kGlideTarget && frames < 400) {
    Frames(1);
    ++frames;
    const Vec3 now = Drone().Object().LocalPosition();
    const float moved = glm::length(now - last);
    // Only an upper limit, because the last move is shorter: 74 full moves cover 1.2333 units and
    // leave about 0.0136 for the 75th.
    EXPECT_LE(moved, kFrame + 1e-5f) << "frame " << frames;
    // The cross product with a unit direction has the length of the offset from the line, so this
    // is how far the drone has strayed sideways.
    const float offLine = glm::length(glm::cross(now - kGlideStart, glm::normalize(kGlideTarget - kGlideStart)));
    EXPECT_LT(offLine, 1e-5f) << "frame " << frames;
    travelled += moved;
    last = now;
  }
  ASSERT_EQ(last, kGlideTarget) << "the glide lands exactly on its target";
  EXPECT_NEAR(travelled, 1.2470f, 1e-3f);
  // About 1.25 s of real time: 75 moves of a frame each, the first one at once.
  EXPECT_NEAR((frames + 1) * kFrame, 1.2470f, kFrame);

  // Gravity is off on the menus: the drone hangs in front of the camera for good.
  EXPECT_FALSE(Body().UseGravity());
  const Vec3 world = Drone().Object().Position();
  Frames(180);
  ExpectNear(Drone().Object().LocalPosition(), kGlideTarget, 1e-5f, "hovering at the target");
  EXPECT_NEAR(Drone().Object().Position().y, world.y, 1e-5f);
  if (GetParam().frozen) {
    EXPECT_EQ(GetScene().StepCount(), steps) << "no physics while frozen";
  } else {
    // Rules out that the drone kept its place merely because nothing was simulated.
    EXPECT_GT(GetScene().StepCount(), steps + 150) << "the physics ran while the drone hovered";
  }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, MainMenuGlideTest,
                         testing::Values(GlideCase{"MainMenu", false}, GlideCase{"Frozen", true}),
                         [](const testing::TestParamInfo<GlideCase>& c) { return std::string(c.param.name); });

TEST_F(MainControllerTest, OpeningTheMenuAgainDuringAGlideRunsASecondGlideAndBothEndAtTheTarget) {
  // The glide from the start-up has to finish first, or it would be counted among the idle
  // routines.
  ASSERT_GT(FramesUntilGlideEnds(), 0);
  Frames(1);  // a glide ends at its first check after arriving
  // Other routines may be running too, so the checks below count from this number and not from
  // zero.
  const std::size_t idle = platform::RoutineScheduler::Main().Count();
  Main().OpenMainMenu();
  // About 0.35 of the 1.247 units are covered by now, so the first glide is still under way when
  // the menu opens again.
  Frames(20);
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle + 1);
  Main().OpenMainMenu();
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle + 2);

  // Two glides move the same drone, so it arrives sooner than one glide would.
  const int frames = FramesUntilGlideEnds();
  ASSERT_GT(frames, 0);
  // Two glides move the drone two frame lengths per frame, about 38 frames for the whole way,
  // against about 75 for one. The limit of 60 lies between the two.
  EXPECT_LT(frames, 60);
  Frames(1);
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle) << "both glides have ended";
  ExpectNear(Drone().Object().LocalPosition(), kGlideTarget, 1e-5f, "at the target");
}

TEST_F(MainControllerTest, StartingAGameWhileTheMenuGlideRunsStopsTheGlide) {
  // The menu opened one frame ago, so its glide has more than a second to go. Switching the menu
  // camera off hides the drone under it for a moment, which ends the glide.
  StartFreeFlight();
  // The throttle t solves 5 t^2 = mass * 9.81, so lift balances weight and the drone stays near
  // its start unless something else moves it.
  SetSticks(Vec2(0, StickForThrottle(std::sqrt(Body().Mass() * 9.81f / 5))));
  Frames(40);
  const Vec3 position = Drone().Object().Position();
  EXPECT_NEAR(position.x, StartPoint().x, 1e-3f) << "the glide must not drag the drone across the track";
  EXPECT_NEAR(position.z, StartPoint().z, 1e-3f);
  EXPECT_NEAR(position.y, StartPoint().y, 1e-2f);
}

TEST_F(MainControllerTest, CompletingATrackShowsItsFinishTextFrozenAndTheGameStaysOn) {
  platform::SceneObject& trackObject = GetScene().Create("TextTrack");
  TextTrack& track = trackObject.Add<TextTrack>();
  trackObject.AddChild("Start").Add<StartPosition>();
  trackObject.FindChild("Start")->SetLocalPosition(Vec3(5, 1, 5));
  // The line break is part of the check: the finish screen has to show the text unchanged.
  track.SetMessage("Well flown!\nTime 01:02:03");
  Main().SelectedTrack = &track;
  Main().StartNewGame();
  SettleFrame();
  Step(10);

  Main().TrackCompleted();
  EXPECT_EQ(Screens().Current(), Screens().finish.Get());
  EXPECT_EQ(Screens().finish->Get<FinishScreen>()->Info(), "Well flown!\nTime 01:02:03");
  EXPECT_TRUE(Main().GameIsOn()) << "only the main menu ends a game";
  EXPECT_TRUE(Body().UseGravity());
  EXPECT_EQ(Time::Scale(), 0.0f);

  const std::uint64_t steps = GetScene().StepCount();
  const Vec3 position = Drone().Object().Position();
  Frames(60);
  EXPECT_EQ(GetScene().StepCount(), steps) << "the finish screen freezes the flight";
  // Compared exactly, since with no physics step run nothing may shift the drone even slightly.
  EXPECT_EQ(Drone().Object().Position(), position);
  EXPECT_TRUE(Main().GameIsOn());
}

TEST_F(MainControllerTest, ARestartRepeatsEveryStepOfANewGame) {
  StartFreeFlight();
  // A scraped propeller, then some flying about.
  platform::SceneObject& pillar = AddWall("Pillar", StartPoint() + Vec3(0.19f, 0, 0.19f), Vec3(0.06f, 4, 0.06f));
  SetSticks(Vec2(0.5f, StickForThrottle(1)), Vec2(0.4f, 0.2f));
  Step(2);
  // Two steps against the pillar are enough to wear a propeller. It is removed before the flight
  // goes on, so the next 40 steps meet no obstacle.
  GetScene().Destroy(pillar);
  GetScene().FlushDestroys();
  Step(40);
  // These make sure there is damage, distance, speed and spin for the restart to deal with;
  // otherwise the checks below could pass on a drone that never changed.
  ASSERT_LT(Props().FR(), 1.0f);
  ASSERT_GT(glm::length(Drone().Object().Position() - StartPoint()), 0.1f);
  ASSERT_GT(glm::length(Body().Velocity()), 0.5f);
  const Vec3 spin = Body().AngularVelocity();
  ASSERT_GT(glm::length(spin), 0.01f);
  Record();

  Main().StartNewGame();

  // The same lines as for a start from the menu, except that the menu camera is already off at the
  // first event, since the restart comes from a flight.
  EXPECT_THAT(log, ElementsAre("state true gameIsOn=true gravity=true menuCamera=false",
                               "restarting parent=hub's droneCamera=true menuCamera=false atStart=true still=true",
                               "propSound true scale=1.75", "music false", "health 1 1 1 1",
                               "newGame gameScreen=true track=false"));
  EXPECT_TRUE(FreeFlightTrack().Object().ShownSelf());
  EXPECT_TRUE(Props().PropsIsActive());
  EXPECT_EQ(Body().AngularVelocity(), spin) << "placing the drone does not stop its spin";
  Step(1);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0)) << "the left stick is back at zero throttle";
}

TEST_F(MainControllerTest, ASecondControllerRemovesItsOwnObject) {
  MainController* first = MainController::Instance();
  ASSERT_EQ(first, &Main());
  GetScene().Create("SecondHub").Add<MainController>();
  Frames(1);
  // Looks among hidden objects too, so a second hub that was only hidden would fail here.
  EXPECT_EQ(GetScene().FindIncludingHidden("SecondHub"), nullptr);
  EXPECT_EQ(MainController::Instance(), first);
  EXPECT_EQ(Screens().Current(), Screens().mainMenu.Get()) << "the second one opened no menu";
}

/// The hub as a scene set-up that forgot the drone makes it: the game controller and its screen
/// manager alone.
void BuildHubWithoutDrone(platform::Scene& scene) {
  platform::Scene::Batch batch(scene);
  platform::SceneObject& hub = scene.Create("Main");
  // An assignment evaluates its right side first, so the ScreenController is added before the
  // MainController that refers to it.
  hub.Add<MainController>().screenController = hub.Add<ScreenController>();
}

// The death test uses this text as a regular expression and the release test as a plain line
// ending, so it must hold no characters special to a regular expression.
constexpr char kNoDrone[] = "the shown object \"Quadrocopter\" with a drone is missing: the scene set-up must provide it";

TEST(MainControllerWiringTest, AHubWithoutItsDroneStopsTheTestsAtTheStartSayingWhatIsMissing) {
  // In this style the child process runs the test binary afresh instead of carrying on from a
  // fork, which matters when threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        platform::Scene scene{std::make_unique<platform::FixedFrameClock>()};
        BuildHubWithoutDrone(scene);
        scene.RunFrame();
      },
      std::string("src/game/main_controller.cpp:[0-9]+: ") + kNoDrone);
}

TEST(MainControllerWiringTest, AReleaseBuildRunsAHubWithoutItsDroneAndSaysWhatIsMissingAtEveryTransition) {
  // While this object lives, a failed check logs an error and execution goes on, where the test
  // above expects the process to end.
  testsupport::ReleaseChecks release;
  platform::LogCapture log;
  platform::Scene scene{std::make_unique<platform::FixedFrameClock>()};
  BuildHubWithoutDrone(scene);
  scene.RunFrames(3);
  MainController& main = *MainController::Instance();
  main.StartNewGame();
  main.TrackCompleted();
  main.OpenMainMenu();
  EXPECT_TRUE(main.GetFlyPlaces().empty());
  EXPECT_EQ(main.screenController->Current(), nullptr) << "no screen was shown";

  // An empty log would let the loop below pass without checking a line.
  ASSERT_FALSE(log.Lines().empty());
  for (const platform::LogLine& line : log.Lines()) {
    EXPECT_EQ(line.level, platform::LogLevel::Error);
    // Each logged line has to name the missing drone, so a follow-on error of another kind fails
    // the test as well.
    EXPECT_THAT(line.text, testing::EndsWith(kNoDrone));
  }
}

TEST(MainControllerWiringTest, WithNoHubAPartThatNeedsItSaysWhoAndGetsNothingInARelease) {
  // Holds only if scenes of earlier tests in the same process cleared the instance when they went
  // away.
  ASSERT_EQ(MainController::Instance(), nullptr) << "no scene of this test made a hub";
  testsupport::ReleaseChecks release;
  platform::LogCapture log;
  // The caller's words become the start of the message, with "is missing" added, so the log tells
  // which part needed the hub.
  EXPECT_EQ(MainController::Required("the game controller, for the finish screen"), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Error);
  EXPECT_THAT(log.Lines()[0].text, testing::HasSubstr("the game controller, for the finish screen is missing"));
}

}  // namespace
