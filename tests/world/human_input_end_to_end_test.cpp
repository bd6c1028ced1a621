// A person's pause, an unplugged transmitter and the controller set-up with two controllers,
// through the real game and physics, flown by the test pilot at a person's pace: its decisions
// reach the sticks 0.15 s late and no stick moves faster than a thumb.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "pilot/test_pilot.h"
#include "pilot/virtual_transmitter.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"
#include "screens/game_screen.h"
#include "screens/options_screen.h"
#include "screens/select_controller_screen.h"
#include "settings/player_settings.h"
#include "support/control_pairs.h"
#include "support/game_fixture.h"
#include "world/area.h"
#include "world/circuit_race.h"

namespace {

using platform::GameControllers;
using platform::Preferences;
using platform::Vec2;

class HumanInputEndToEnd : public testsupport::GameFixture {
 protected:
  using Send = std::function<void(const Controls&)>;

  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  /// The easy race of the Meadow.
  CircuitRace& MeadowRace() { return TrackOf<CircuitRace>(PlaceIndex("Meadow")); }

  /// Starts the race, and lets the drone, dropped at the start marker, settle on the ground with
  /// the throttle down, as a player who has just started.
  void StartOnTheGround(CircuitRace& race, const Send& send) {
    StartGame(race);
    for (int i = 0; i < static_cast<int>(1.5 / kFrameSeconds); ++i) {
      send({});
      Frames(1);
    }
    ASSERT_LT(glm::length(Body().Velocity()), 0.02f) << "at rest";
    ASSERT_LT(Drone().Object().Position().y, race.StartPosition().Position().y - 0.5f) << "on the ground";
  }

  /// Flies the race with the pilot, its sticks reaching the game by `send`, until `done` (true) or
  /// a broken propeller or two minutes of real time (false).
  bool FlyUntil(CircuitRace& race, const Send& send, const std::function<bool()>& done) {
    for (int frame = 0; frame < static_cast<int>(120 / kFrameSeconds); ++frame) {
      if (done()) return true;
      send(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds)));
      Frames(1);
      worst = std::min({worst, Props().FR(), Props().FL(), Props().BR(), Props().BL()});
      if (!Props().PropsIsActive()) return false;
    }
    return done();
  }

  std::string Where(const CircuitRace& race) {
    const platform::Vec3 p = Drone().Object().Position();
    return "target gate " + std::to_string(race.Counter() + 1) + ", drone at (" + std::to_string(p.x) + ", " +
           std::to_string(p.y) + ", " + std::to_string(p.z) + "), worst propeller " + std::to_string(worst);
  }

  const platform::Label& Notice() { return Find<platform::Label>("transmitterNotice"); }

  TestPilot pilot{TestPilot::HumanPace()};
  float worst = 1;
};

// The mouse or a finger on each on-screen stick, held where the pilot's thumbs are.
class PauseEndToEnd : public HumanInputEndToEnd {
 protected:
  static constexpr int kLeftPointer = 11;
  static constexpr int kRightPointer = 12;

  void BeforeBuild() override {
    // A stick size from an earlier run: the options' slider starts elsewhere and is set to it.
    Preferences::Current().SetFloat("JoystickSize", 0.5f);
    Preferences::Current().SetString("FlyMode", "ANG");
  }

  void Touch(const Controls& sticks) {
    Hold(kLeftPointer, LeftStick(), {sticks.yaw, 2 * sticks.throttle - 1});
    Hold(kRightPointer, RightStick(), {sticks.roll, sticks.pitch});
  }
  void Hold(int pointer, const platform::OnScreenStick& stick, Vec2 input) {
    const platform::Rect rect = stick.ScreenRect();
    const Vec2 point = rect.Centre() + input * rect.Size() * 0.5f;
    if (Layer().HeldBy(pointer) == &stick) {
      Layer().PointerMove(pointer, point);
    } else {
      Layer().PointerDown(pointer, point);
    }
  }
};

TEST_F(PauseEndToEnd, PausingThroughTheOptionsMidFlightKeepsTheThrottleAndTheDroneFliesOn) {
  CircuitRace& race = MeadowRace();
  const Send touch = [this](const Controls& s) { Touch(s); };
  StartOnTheGround(race, touch);
  ASSERT_TRUE(FlyUntil(race, touch, [&race] { return race.Counter() >= 1; })) << Where(race);
  const float throttle = testsupport::YawThrottle(Router().Current()).y;
  const float height = Drone().Object().Position().y;
  ASSERT_GT(throttle, 0.5f) << "in flight";

  Tap(*Find<GameScreen>("game").menuBtn);
  ASSERT_EQ(Current()->Name(), "options");
  RealSeconds(2);  // a look at the settings
  Tap(*Find<OptionsScreen>("options").backBtn);
  ASSERT_EQ(Current()->Name(), "game");
  Step(1);
  EXPECT_FLOAT_EQ(testsupport::YawThrottle(Router().Current()).y, throttle) << "the throttle is where the thumb left it";

  // The pilot's thumbs go back on the sticks and the flight goes on: no fall, on to the next gate.
  float lowest = height;
  ASSERT_TRUE(FlyUntil(race, touch, [&] {
    lowest = std::min(lowest, Drone().Object().Position().y);
    return race.Counter() >= 2;
  })) << Where(race);
  EXPECT_GT(lowest, height - 1) << "it did not drop";
  EXPECT_GT(worst, 0.9f);
}

// The pilot's transmitter, unplugged mid-flight and plugged back.
class UnplugEndToEnd : public HumanInputEndToEnd {
 protected:
  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    transmitter.StoreMapping();
    Preferences::Current().SetString("InputController", "Radio");
    Preferences::Current().SetString("FlyMode", "ANG");
    ASSERT_TRUE(transmitter.Attach(kName));
  }
  static constexpr const char* kName = "Test transmitter";
  VirtualTransmitter transmitter;
};

TEST_F(UnplugEndToEnd, AnUnpluggedTransmitterGivesNoInputAndIsFlownAgainOncePluggedBack) {
  CircuitRace& race = MeadowRace();
  const Send radio = [this](const Controls& s) { transmitter.Send(s); };
  StartOnTheGround(race, radio);
  EXPECT_FALSE(Notice().Shown());
  ASSERT_TRUE(FlyUntil(race, radio, [&race] { return race.Counter() >= 1; })) << Where(race);
  ASSERT_GT(testsupport::YawThrottle(Router().Current()).y, 0.5f) << "in flight";

  ASSERT_TRUE(GameControllers::DetachVirtual(kName));
  for (int frame = 0; frame < 15; ++frame) {
    pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds));  // the thumbs go on, to no avail
    Frames(1);
    ASSERT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0)) << "frame " << frame;
    ASSERT_EQ(testsupport::RollPitch(Router().Current()), Vec2(0, 0)) << "frame " << frame;
    ASSERT_TRUE(Notice().Shown()) << "frame " << frame;
  }

  ASSERT_GE(GameControllers::AttachVirtual(kName, 16), 0);
  const Controls sticks = pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds));
  transmitter.Send(sticks);
  Frames(1);
  EXPECT_FALSE(Notice().Shown());
  EXPECT_NEAR(testsupport::YawThrottle(Router().Current()).y, sticks.throttle, 1e-4f) << "read again from the first frame";
  EXPECT_NEAR(testsupport::RollPitch(Router().Current()).x, sticks.roll, 1e-4f);
  // The mapping flies the drone on through the next gate.
  ASSERT_TRUE(FlyUntil(race, radio, [&race] { return race.Counter() >= 2; })) << Where(race);
  EXPECT_GT(worst, 0.9f);
}

// A gamepad plugged in before the transmitter, both left plugged in: the set-up maps the
// transmitter whose sticks the player moves, and the game flies on it alone.
class TwoControllersEndToEnd : public HumanInputEndToEnd {
 protected:
  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    Preferences::Current().SetString("FlyMode", "ANG");
    ASSERT_GE(GameControllers::AttachVirtual("Gamepad", 6), 0);
    ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 8), 0);
  }

  /// A stick of the transmitter as the player moves it in the set-up: its axis number and the
  /// end it is pushed to, which becomes that function's positive direction.
  struct Stick {
    int axis;
    float pushed;
  };
  static constexpr Stick kThrottle{3, 1}, kYaw{1, -1}, kPitch{2, 1}, kRoll{4, -1};

  static void Set(const char* controller, int axis, float value) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(controller, axis - 1, value));
  }
  /// The pilot's sticks on the transmitter as it was calibrated.
  static void OnTransmitter(const Controls& s) {
    Set("Transmitter", kThrottle.axis, (2 * s.throttle - 1) * kThrottle.pushed);
    Set("Transmitter", kYaw.axis, s.yaw * kYaw.pushed);
    Set("Transmitter", kPitch.axis, s.pitch * kPitch.pushed);
    Set("Transmitter", kRoll.axis, s.roll * kRoll.pushed);
  }
};

TEST_F(TwoControllersEndToEnd, TheSetUpMapsTheTransmitterMovedAndTheGameReadsIt) {
  Tap(Find<platform::Button>("SettingsBtn"));
  Tap(Find<platform::Button>("selectInputController"));
  Tap(Find<platform::Button>("selectRadio"));
  const platform::Label& header = *Find<SelectControllerScreen>("selectController").header;
  ASSERT_EQ(header.text, "Set sticks midpoint");
  Tap(Find<platform::Button>("startCalibration"));
  const std::pair<Stick, const char*> steps[] = {
      {kThrottle, "Move yaw"}, {kYaw, "Move pitch"}, {kPitch, "Move roll"}, {kRoll, "Set stick ends"}};
  for (const auto& [stick, next] : steps) {
    SCOPED_TRACE(next);
    // The player's other hand rests on the gamepad meanwhile, just off its centre.
    Set("Gamepad", 1, 0.2f);
    Set("Transmitter", stick.axis, stick.pushed);
    RealSeconds(0.3);
    EXPECT_EQ(header.text, next);
    Set("Transmitter", stick.axis, 0);
    Set("Gamepad", 1, 0);
    RealSeconds(0.3);
  }
  // Every stick to both ends and back to its centre, OK, and no switches.
  for (const Stick& stick : {kThrottle, kYaw, kPitch, kRoll}) {
    for (const float v : {1.0f, -1.0f, 0.0f}) {
      Set("Transmitter", stick.axis, v);
      RealSeconds(0.2);
    }
  }
  Tap(*Find<SelectControllerScreen>("selectController").rangesOk);
  Tap(*Find<SelectControllerScreen>("selectController").skipRestart);
  Tap(*Find<SelectControllerScreen>("selectController").skipFlyMode);
  ASSERT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_EQ(Current()->Name(), "options");
  EXPECT_EQ(Preferences::Current().GetString("radioName"), "Transmitter");
  Tap(*Find<OptionsScreen>("options").backBtn);

  // The gamepad's sticks held where, read through the mapping, they would throttle up.
  for (int axis = 1; axis <= 6; ++axis) Set("Gamepad", axis, 0.6f);
  CircuitRace& race = MeadowRace();
  StartOnTheGround(race, OnTransmitter);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()), Vec2(0, 0)) << "the transmitter's throttle is down; the gamepad is not read";
  ASSERT_TRUE(FlyUntil(race, OnTransmitter, [&race] { return race.Counter() >= 1; })) << Where(race);
  EXPECT_GT(worst, 0.9f);
  EXPECT_NEAR(testsupport::YawThrottle(Router().Current()).y, pilot.Hands().throttle, 1e-4f);
}

}  // namespace
