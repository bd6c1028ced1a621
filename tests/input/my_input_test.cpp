/*
 * Exercises the way from a control source to the drone in the whole game: input is put on the
 * touch sticks or on a virtual transmitter, the game is advanced, and the router's current values
 * are compared. The stored controller type picks the source: "Radio" reads mapped axes, and the
 * other values tried here leave the sticks in charge. Stick and axis positions run from -1 to 1,
 * while throttle comes out as (y + 1) / 2. Settings that stand for an earlier run are stored in
 * the BeforeBuild overrides, ahead of the game's start.
 */
#include "input/my_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "input/radio_controller_settings.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/label.h"
#include "platform/core/math.h"
#include "platform/io/preferences.h"
#include "settings/player_settings.h"
#include "support/control_pairs.h"
#include "support/game_fixture.h"

namespace {

using platform::GameControllers;
using platform::Vec2;
using platform::Vec3;

// The default suits values set directly on the sticks; the radio tests pass 1e-4 because a
// transmitter axis goes through a 16-bit scale whose step is about 3e-5.
void ExpectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

class MyInputTest : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // GTEST_SKIP returns only from the function it stands in, so a skip raised during the base
    // set-up has to be checked here before a flight is started.
    if (IsSkipped()) return;
    StartFreeFlight();
  }
};

// Before any game, on the main menu: the left stick has never been shown, and still reads as
// resting at the bottom (no throttle), as it does once shown.
class MyInputAtProgramStartTest : public testsupport::GameFixture {};

TEST_F(MyInputAtProgramStartTest, TheSticksReadNoThrottleAndCentreBeforeAnyGame) {
  Step(3);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0));
  EXPECT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0));
  // -1 is the raw bottom of the stick, which the router reports as throttle 0; a stick at y 0
  // would read half throttle.
  EXPECT_EQ(LeftStick().Input(), Vec2(0, -1));
}

TEST_F(MyInputTest, TheTouchSticksReachTheDroneEveryStep) {
  ASSERT_FALSE(Router().InputFromRadio());
  SetSticks(Vec2(0.5f, 0.2f), Vec2(-0.3f, 0.7f));
  Step(1);
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(0.5f, 0.6f));
  ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(-0.3f, 0.7f));
  EXPECT_FLOAT_EQ(Drone().LastThrottle(), 0.6f) << "handed to the control law";

  // A stick that snaps an axis gives -1, 0 or 1 on it.
  RightStick().snapX = true;
  Step(1);
  ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(-1, 0.7f));
}

TEST_F(MyInputTest, PlacingTheDroneOrChangingTheStickSizePutsOnlyTheLeftStickBackToZero) {
  struct Case {
    const char* name;
    std::function<void()> trigger;
  };
  // The size case relies on 0.5 differing from the size in force, since storing an equal one moves
  // no stick.
  const Case cases[] = {
      {"restart", [this] { Main().StartNewGame(); }},
      {"placed at a position", [this] { Drone().GoToPosition(PositionAndRotation(Vec3(1, 2, 3), platform::math::Identity())); }},
      {"stick size changed", [] { PlayerSettings::SetJoystickSize(0.5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSticks(Vec2(0.4f, 0.6f), Vec2(0.3f, -0.4f));
    Step(1);
    // The throttle has to be clearly above zero first, (0.6 + 1) / 2 = 0.8, or the zero expected
    // after the trigger would prove nothing.
    ASSERT_NEAR(testsupport::YawThrottle(Router().Current()).y, 0.8f, 1e-6f);
    c.trigger();
    // Checked before the next step: the stick is reset within the trigger itself, and the router's
    // values are looked at one step later.
    EXPECT_EQ(LeftStick().Input(), Vec2(0, -1)) << "bottom centre";
    Step(1);
    EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0));
    ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(0.3f, -0.4f));
  }
}

// The setting is announced also when it is stored again unchanged: that moves no stick, so the
// throttle stays.
TEST_F(MyInputTest, TheSameStickSizeStoredAgainLeavesTheThrottleAlone) {
  const float sizes[] = {0, 0.25f, 0.25f, -0.5f, -0.5f, 1};
  float before = PlayerSettings::JoystickSize();
  for (const float size : sizes) {
    SCOPED_TRACE(size);
    SetSticks(Vec2(0, 0.6f));
    PlayerSettings::SetJoystickSize(size);
    // The second 0.25 equals the size before it, so y stays 0.6; the first 0.25 differs from 0 and
    // drops y to -1.
    EXPECT_EQ(LeftStick().Input(), size == before ? Vec2(0, 0.6f) : Vec2(0, -1));
    before = size;
  }
}

TEST_F(MyInputTest, ReleasingTheLeftStickKeepsTheThrottleAndReleasingTheRightOneCentresIt) {
  SetSticks(Vec2(0.5f, 0.4f), Vec2(0.6f, -0.2f));
  LeftStick().PointerUp();
  RightStick().PointerUp();
  Step(1);
  // Letting go zeroes yaw but leaves y at 0.4, hence (0.4 + 1) / 2 = 0.7.
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(0, 0.7f));
  EXPECT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0));
}

TEST_F(MyInputTest, TheControllerTypeShowsTheSticksOnlyForTouchAndReadsTheRadioOnlyForRadio) {
  struct Case {
    const char* type;
    bool sticksShown;
    bool radio;
  };
  // The names are matched exactly, case included: "radio" and "touchscreen" select neither type,
  // so the sticks are hidden yet still read.
  const Case cases[] = {
      {"Radio", false, true},   {"Touchscreen", true, false}, {"Gamepad", false, false},
      {"radio", false, false},  {"touchscreen", false, false}, {"", false, false},
  };
  SetSticks(Vec2(0.25f, 0.5f), Vec2(-0.5f, 0.1f));
  // Radio comes first, so the later rows also show that the stick input set once above outlives
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PlayerSettings::SetInputController(c.type);
    EXPECT_EQ(LeftStick().Object().ShownSelf(), c.sticksShown);
    EXPECT_EQ(RightStick().Object().ShownSelf(), c.sticksShown);
    EXPECT_EQ(Router().InputFromRadio(), c.radio);
    Step(1);
    if (!c.radio) {
      // Hidden or not, the sticks stay the source and keep their last input.
      ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(0.25f, 0.75f));
      ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(-0.5f, 0.1f));
    } else {
      // No transmitter connected: no input at all, not the half throttle of axes reading 0.
      EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0));
      EXPECT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0));
    }
  }
}

TEST_F(MyInputTest, SwitchingTheControllerTypeResetsNoStickInput) {
  SetSticks(Vec2(0.2f, 0.6f), Vec2(0.1f, 0.3f));
  PlayerSettings::SetInputController("Radio");
  Step(2);
  PlayerSettings::SetInputController("Touchscreen");
  Step(1);
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(0.2f, 0.8f));
  ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(0.1f, 0.3f));
}

TEST_F(MyInputTest, OnTheMenusTheRouterStillReadsButTheDroneIgnoresIt) {
  Main().OpenMainMenu();
  int events = 0;
  // Joined after the menu is opened, so throttle events raised by opening it are not counted.
  Drone().ChangeThrottle.Join([&](float) { ++events; });
  SetSticks(Vec2(-0.5f, 1), Vec2(0.5f, 0.5f));
  Step(3);
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(-0.5f, 1));
  EXPECT_EQ(events, 0);
}

TEST_F(MyInputTest, ASecondRouterRemovesItselfAndADestroyedOneLeavesTheSettingsEvent) {
  MyInput* first = MyInput::Instance();
  GetScene().Create("SecondInput").Add<MyInput>();
  Frames(1);
  // Hidden objects are searched too, so the second router has to be gone and not merely hidden.
  EXPECT_EQ(GetScene().FindIncludingHidden("SecondInput"), nullptr);
  EXPECT_EQ(MyInput::Instance(), first);

  // Compared relatively, as other objects may listen to this event as well; the router must take
  // away exactly one entry, its own.
  const std::size_t listeners = PlayerSettings::ChangeInputController.ListenerCount();
  GetScene().Destroy(Router().Object());
  // Carries out the pending destruction now, so that the checks below see the router gone.
  GetScene().FlushDestroys();
  EXPECT_EQ(PlayerSettings::ChangeInputController.ListenerCount(), listeners - 1);
  EXPECT_EQ(MyInput::Instance(), nullptr);
}

// The radio source: a virtual transmitter read through a mapping stored by an earlier run.
class RadioInputTest : public MyInputTest {
 protected:
  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    platform::Preferences& store = platform::Preferences::Current();
    // The mapping is out of order and turns yaw and roll around, so swapped functions or a lost
    // factor would show in the results.
    store.SetString("throttleAxle", "Axis 3");
    store.SetInt("throttleFactor", 1);
    store.SetString("yawAxle", "Axis 1");
    store.SetInt("yawFactor", -1);
    store.SetString("pitchAxle", "Axis 2");
    store.SetInt("pitchFactor", 1);
    store.SetString("rollAxle", "Axis 4");
    store.SetInt("rollFactor", -1);
    // The mapping alone: the deadband around the centre is shown on its own.
    store.SetFloat("Deadband", 0);
    ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 8), 0);
  }

  /// Axis 1 to 4, read by the game from the next frame.
  static void SetAxes(float a1, float a2, float a3, float a4) {
    const float values[] = {a1, a2, a3, a4};
    // Virtual axes are indexed from 0: "Axis 1" is index 0.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(GameControllers::SetVirtualAxis(i, values[i]));
  }
};

TEST_F(RadioInputTest, TheMappedAxesBecomeTheControlValues) {
  PlayerSettings::SetInputController("Radio");
  ASSERT_TRUE(Router().InputFromRadio());
  SetSticks(Vec2(0.9f, 0.9f), Vec2(0.9f, 0.9f));  // not read
  SetAxes(0.5f, -0.25f, 0, 0.75f);
  Step(1);
  // Yaw is Axis 1 times -1, so 0.5 gives -0.5; throttle is Axis 3 at 0, the middle of its travel,
  // so 0.5. Roll is Axis 4 times -1, giving -0.75, and pitch takes Axis 2 as it is.
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(-0.5f, 0.5f), 1e-4f);
  ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(-0.75f, -0.25f), 1e-4f);
}

TEST_F(RadioInputTest, TheThrottleAxisFromEndToEndGivesNoToFullThrottle) {
  struct Case {
    float axis, throttle;
  };
  const Case cases[] = {{-1, 0}, {0, 0.5f}, {1, 1}, {-0.5f, 0.25f}};
  PlayerSettings::SetInputController("Radio");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    // The third argument is Axis 3, the throttle; -0.5 on it gives (-0.5 + 1) / 2 = 0.25.
    SetAxes(0, 0, c.axis, 0);
    Step(1);
    EXPECT_NEAR(testsupport::YawThrottle(Router().Current()).y, c.throttle, 1e-4f);
  }
  // The ends come out exact: full throttle is full throttle.
  SetAxes(0, 0, 1, 0);
  Step(1);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()).y, 1.0f);
}

TEST_F(RadioInputTest, AfterARestartTheRadioIsStillFollowed) {
  PlayerSettings::SetInputController("Radio");
  SetAxes(0.5f, 0, 0.6f, 0);
  Step(1);
  // The restart puts the left stick back to zero throttle, but the axes keep their positions, so
  // the next step reads 0.8 again.
  Main().StartNewGame();
  Step(1);
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(-0.5f, 0.8f), 1e-4f);
}

}  // namespace

namespace {

// Unplugged mid-flight, the transmitter gives no input (its axes would all read 0, which the
// throttle mapping makes half throttle) and the game screen says so; plugged back, it is read
// again from the next frame on.
TEST_F(RadioInputTest, AnUnpluggedTransmitterGivesNoInputUntilItIsPluggedBack) {
  PlayerSettings::SetInputController("Radio");
  const platform::Label& notice = Find<platform::Label>("transmitterNotice");
  ASSERT_EQ(notice.text, "Transmitter not connected");
  SetAxes(0.5f, -0.25f, 0.6f, 0.75f);
  Frames(1);
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(-0.5f, 0.8f), 1e-4f);
  EXPECT_FALSE(Router().TransmitterMissing());
  EXPECT_FALSE(notice.Shown());

  ASSERT_TRUE(GameControllers::DetachVirtual());
  Frames(1);
  EXPECT_TRUE(Router().TransmitterMissing());
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0));
  EXPECT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0));
  EXPECT_EQ(Drone().LastThrottle(), 0.0f) << "handed to the control law";
  EXPECT_TRUE(notice.Shown());
  EXPECT_FALSE(LeftStick().Shown()) << "the on-screen sticks do not take over";

  ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 8), 0);
  // These values differ from those before the unplugging, so a reading kept from then would fail:
  // throttle is (0.4 + 1) / 2 = 0.7 and roll is -0.5 times -1 = 0.5.
  SetAxes(0, 0.5f, 0.4f, -0.5f);
  Frames(1);
  EXPECT_FALSE(Router().TransmitterMissing());
  ExpectNear(testsupport::YawThrottle(Router().Current()), Vec2(0, 0.7f), 1e-4f);
  ExpectNear(testsupport::RollPitch(Router().Current()), Vec2(0.5f, 0.5f), 1e-4f);
  EXPECT_FALSE(notice.Shown());
}

// "Radio" stored from an earlier run, and the transmitter not plugged in before the start.
class RadioWithoutTransmitterTest : public testsupport::GameFixture {
 protected:
  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    platform::Preferences& store = platform::Preferences::Current();
    const char* keys[] = {"throttleAxle", "yawAxle", "pitchAxle", "rollAxle"};
    // All four functions get an axis and, below, a factor, so an incomplete mapping cannot be the
    // cause of the missing input.
    for (int i = 0; i < 4; ++i) store.SetString(keys[i], "Axis " + std::to_string(i + 1));
    for (const char* key : {"throttleFactor", "yawFactor", "pitchFactor", "rollFactor"}) store.SetInt(key, 1);
    // Stored before the build, so the game comes up in radio mode without a call to
    // SetInputController.
    store.SetString("InputController", "Radio");
  }
};

TEST_F(RadioWithoutTransmitterTest, TheDroneGetsNoThrottleAndTheScreenSaysWhy) {
  StartFreeFlight();
  ASSERT_TRUE(Router().InputFromRadio());
  const platform::Label& notice = Find<platform::Label>("transmitterNotice");
  EXPECT_TRUE(notice.Shown()) << "from the first frame of the flight";
  const Vec3 start = Drone().Object().Position();
  RealSeconds(2);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0));
  EXPECT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0));
  // Limits the height upwards only: resting or sinking passes, with 1e-3 to spare for small
  // movements.
  EXPECT_LE(Drone().Object().Position().y, start.y + 1e-3f) << "it does not lift off by itself";
  EXPECT_TRUE(notice.Shown());

  // Options and back: the notice is still there; after a restart too.
  Screens().Options();
  Screens().Game();
  Frames(1);
  EXPECT_TRUE(notice.Shown());
  Main().StartNewGame();
  SettleFrame();
  EXPECT_TRUE(notice.Shown());
}

}  // namespace
