// Transmitters, game controllers and their profiles, driven as a player does: SDL virtual
// controllers plugged in, sticks moved, the set-up wizard tapped through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <functional>
#include <string>

#include "flight/quadrocopter.h"
#include "game/screen_controller.h"
#include "input/controller_profiles.h"
#include "input/my_input.h"
#include "input/radio_controller_settings.h"
#include "input/stick_mapping.h"
#include "platform/io/game_controllers.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "screens/game_screen.h"
#include "screens/select_controller_screen.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"
#include "support/warned.h"

namespace {

using platform::GameControllers;
using platform::Preferences;
using RCS = RadioControllerSettings;

// The deadband: exactly nothing inside, then a response that starts from 0 at the band's edge and
// has no jump anywhere on the way to the end.
TEST(StickMappingTest, TheDeadbandIsExactlyZeroInsideAndContinuousOutside) {
  for (const float band : {0.0f, 0.02f, 0.1f}) {
    SCOPED_TRACE(band);
    for (const float inside : {0.0f, band * 0.5f, band, -band}) EXPECT_EQ(StickMapping::Deadband(inside, band), 0.0f);
    float last = 0;
    for (int i = 0; i <= 1000; ++i) {
      const float v = static_cast<float>(i) / 1000;
      const float out = StickMapping::Deadband(v, band);
      EXPECT_LE(std::abs(out - last), 0.0012f) << "a jump at " << v;
      EXPECT_GE(out, last) << "falls at " << v;
      EXPECT_EQ(StickMapping::Deadband(-v, band), -out) << "the same both ways";
      last = out;
    }
    EXPECT_FLOAT_EQ(last, 1.0f) << "full stick is still full";
  }
}

// The gamepad's "centre is hover" throttle: the ends 0 and 1, the centre the hover throttle, the
// same slope leaving the centre on both sides, rising all the way.
TEST(StickMappingTest, CentreIsHoverGoesThroughTheHoverThrottleSmoothlyFromNothingToFull) {
  for (const float hover : {0.3f, 0.5f, 0.75f, 0.9f}) {
    SCOPED_TRACE(hover);
    EXPECT_FLOAT_EQ(StickMapping::CentreIsHover(-1, hover), 0.0f);
    EXPECT_FLOAT_EQ(StickMapping::CentreIsHover(0, hover), hover);
    EXPECT_FLOAT_EQ(StickMapping::CentreIsHover(1, hover), 1.0f);
    const float e = 1e-3f;
    const float above = (StickMapping::CentreIsHover(e, hover) - hover) / e;
    const float below = (hover - StickMapping::CentreIsHover(-e, hover)) / e;
    EXPECT_NEAR(above, below, 2e-3f) << "no kink at the centre";
    for (int i = -100; i < 100; ++i) {
      const float s = static_cast<float>(i) / 100;
      EXPECT_LT(StickMapping::CentreIsHover(s, hover), StickMapping::CentreIsHover(s + 0.01f, hover)) << s;
    }
  }
}

class Controllers : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    if (HasFatalFailure()) return;
    if (RealControllerConnected()) GTEST_SKIP() << "a real controller is connected";
  }
  static bool RealControllerConnected() {
    for (const GameControllers::Controller& c : GameControllers::Connected()) {
      if (c.name.find("Virtual") == std::string::npos && c.name.find("Radio") == std::string::npos &&
          c.name.find("Dongle") == std::string::npos && c.name.find("Pad") == std::string::npos) {
        return true;
      }
    }
    return false;
  }

  SelectControllerScreen& Wizard() const { return Find<SelectControllerScreen>("selectController"); }
  const std::string& Header() const { return Wizard().header->text; }

  static void Set(const char* controller, int axis, float value) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(controller, axis - 1, value)) << controller << " axis " << axis;
  }
  static void SetAll(const char* controller, float value) {
    for (int axis = 1; axis <= 16; ++axis) Set(controller, axis, value);
  }

  /// The whole set-up on this controller, from the options screen's "Calibrate axes": the sticks
  /// at `rest`; throttle, yaw, pitch, roll on axes 1 to 4 each pushed to `full` and held a moment,
  /// then to `low` and `full` and back in the range step; then `switches` does the switch steps.
  void SetUp(const char* controller, float rest, float low, float full, const std::function<void()>& switches) {
    SetAll(controller, rest);
    Frames(1);
    Screens().AxesCalibration();
    ASSERT_EQ(Current(), &Wizard().Object());
    Tap(*Wizard().startCalibration);
    const char* next[] = {"Move yaw", "Move pitch", "Move roll", "Set stick ends"};
    for (int axis = 1; axis <= 4; ++axis) {
      Set(controller, axis, full);
      RealSeconds(1.3);
      ASSERT_EQ(Header(), next[axis - 1]);
      Set(controller, axis, rest);
      RealSeconds(0.2);
    }
    for (int axis = 1; axis <= 4; ++axis) {
      for (const float v : {low, full, rest}) {
        Set(controller, axis, v);
        Frames(3);
      }
    }
    Tap(*Wizard().rangesOk);
    ASSERT_EQ(Header(), "Restart switch");
    switches();
  }
  void NoSwitches() {
    Tap(*Wizard().skipRestart);
    Tap(*Wizard().skipFlyMode);
  }

  const Controls& Read() { return Router().Current(); }
  float VerticalSpeed() { return Body().Velocity().y; }
  const platform::Label& Notice() { return *Find<GameScreen>("game").controllerNotice; }
};

// A receiver dongle whose sticks reach only 0.3 each way of a centre at 0.05: before the set-up its
// full sticks give a short throttle and a fraction of the rates; after it, all of both.
class ShortTransmitter : public Controllers {
 protected:
  void BeforeBuild() override {
    Preferences& store = Preferences::Current();
    const char* functions[] = {"throttle", "yaw", "pitch", "roll"};
    for (int i = 0; i < 4; ++i) {
      store.SetString(std::string(functions[i]) + "Axle", "Axis " + std::to_string(i + 1));
      store.SetInt(std::string(functions[i]) + "Factor", 1);
    }
    store.SetString("InputController", "Radio");
    store.SetString("FlyMode", "ACR");
    ASSERT_GE(GameControllers::AttachVirtual("Dongle", 16), 0);
    SetAll("Dongle", kCentre);
  }
  static constexpr float kCentre = 0.05f, kLow = -0.25f, kHigh = 0.35f;

  /// Full throttle and full right roll for a few steps from rest in the air: the spin it gives.
  float FullSticksSpin() {
    StartFreeFlight();
    Set("Dongle", 1, kHigh);
    Set("Dongle", 4, kHigh);
    Frames(1);
    PlaceAtRest(StartPoint() + platform::Vec3(0, 4, 0));
    Step(5);
    return glm::length(Body().AngularVelocity());
  }
};

TEST_F(ShortTransmitter, FliesFullThrottleAndFullRatesOnlyAfterTheSetUp) {
  const float spinBefore = FullSticksSpin();
  EXPECT_NEAR(Read().throttle, 0.675f, 1e-3f) << "a short throttle";
  EXPECT_LT(Read().roll, 0.35f);

  Screens().Options();
  SetUp("Dongle", kCentre, kLow, kHigh, [this] { NoSwitches(); });
  ASSERT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_NEAR(Preferences::Current().GetFloat("throttleMax", 0), kHigh, 1e-4f) << "stored beside the mapping";

  const float spinAfter = FullSticksSpin();
  EXPECT_FLOAT_EQ(Read().throttle, 1.0f);
  EXPECT_FLOAT_EQ(Read().roll, 1.0f);
  EXPECT_FLOAT_EQ(Drone().LastThrottle(), 1.0f);
  // The spin a stick commands goes with its square: 1 against about 0.3 squared.
  EXPECT_GT(spinAfter, 8 * spinBefore) << spinBefore << " then " << spinAfter;
  std::cout << "[ controllers ] full sticks of a +-0.3 transmitter: throttle 0.675 then 1, spin " << spinBefore
            << " then " << spinAfter << " rad/s after 5 steps" << std::endl;

  // Centred, every stick is exactly at rest; the throttle's low end is no throttle.
  SetAll("Dongle", kCentre);
  Set("Dongle", 1, kLow);
  Frames(2);
  EXPECT_EQ(Read(), (Controls{}));
}

// A stick that never reached an end in the range step says so, and the step waits.
TEST_F(ShortTransmitter, AStickThatNeverReachedAnEndGetsANoticeNotAShortRange) {
  Screens().Options();
  SetAll("Dongle", kCentre);
  Frames(1);
  Screens().AxesCalibration();
  Tap(*Wizard().startCalibration);
  for (int axis = 1; axis <= 4; ++axis) {
    Set("Dongle", axis, kHigh);
    RealSeconds(1.3);
    Set("Dongle", axis, kCentre);
    RealSeconds(0.2);
  }
  ASSERT_EQ(Header(), "Set stick ends");
  // The live view: every axis, its raw value and what it carries; the bar grows the way it moves.
  Set("Dongle", 2, kLow);
  Frames(2);
  const SelectControllerScreen& wizard = Wizard();
  ASSERT_EQ(wizard.liveLabels.size(), 16u);
  EXPECT_EQ(wizard.liveLabels[0]->text, "Axis 1  +0.05  throttle");
  EXPECT_EQ(wizard.liveLabels[1]->text, "Axis 2  -0.25  yaw");
  EXPECT_EQ(wizard.liveLabels[3]->text, "Axis 4  +0.05  roll");
  EXPECT_EQ(wizard.liveLabels[9]->text, "Axis 10  +0.05");
  EXPECT_TRUE(wizard.liveLabels[15]->Object().Shown());
  EXPECT_LT(wizard.liveBars[1]->Object().LocalPosition().x, 0) << "to the left";
  EXPECT_GT(wizard.liveBars[1]->size.x, wizard.liveBars[0]->size.x);
  Set("Dongle", 2, kCentre);
  // Only the throttle and the roll are moved.
  for (const int axis : {1, 4}) {
    for (const float v : {kLow, kHigh, kCentre}) {
      Set("Dongle", axis, v);
      Frames(3);
    }
  }
  Tap(*Wizard().rangesOk);
  EXPECT_EQ(Header(), "Set stick ends");
  ASSERT_TRUE(Wizard().rangeNotice->Object().Shown());
  EXPECT_EQ(Wizard().rangeNotice->text,
            "The yaw and pitch sticks never reached their end: move every stick to both ends, centre them and press "
            "OK");
  EXPECT_FALSE(Preferences::Current().HasKey("throttleMax")) << "nothing stored yet";
}

// A switch on an axis, as transmitters have them: one for restart, a three-position one for the
// flight mode, each taken by flipping it in its step.
TEST_F(ShortTransmitter, ASwitchAxisRestartsAndAnotherChangesTheMode) {
  Set("Dongle", 6, -1);
  Set("Dongle", 7, -1);
  Screens().Options();
  SetUp("Dongle", kCentre, kLow, kHigh, [this] {
    Set("Dongle", 6, 1);
    Frames(2);
    ASSERT_EQ(Header(), "Flight mode switch");
    Set("Dongle", 6, -1);
    Set("Dongle", 7, 1);
    Frames(2);
  });
  ASSERT_EQ(Current()->Name(), "options");
  EXPECT_EQ(Preferences::Current().GetString("restartSwitch"), "axis 6");
  EXPECT_EQ(Preferences::Current().GetString("flyModeSwitch"), "axis 7");

  StartFreeFlight();
  Set("Dongle", 7, -1);
  Frames(2);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);
  Set("Dongle", 7, 0);
  Frames(2);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::HRZ);
  Set("Dongle", 7, 1);
  Frames(2);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ACR);
  EXPECT_EQ(Drone().CurrentFlyMode(), FlyMode::ACR);

  PlaceAtRest(StartPoint() + platform::Vec3(3, 5, 2));
  int restarts = 0;
  const platform::ListenerId counting = Drone().Restarting.Join([&restarts] { ++restarts; });
  Set("Dongle", 6, 1);
  Frames(2);
  EXPECT_EQ(restarts, 1);
  EXPECT_LT(glm::distance(Drone().Object().Position(), StartPoint()), 1.0f) << "back at the start";
  Frames(5);
  EXPECT_EQ(restarts, 1) << "once per flip, not while it is held";
  Drone().Restarting.Leave(counting);
}

// Two transmitters, each set up once: whichever is plugged in last is read, with its own profile.
TEST_F(Controllers, TwoControllersWithTheirOwnProfilesSwapAsTheyArePlugged) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio A", 16), 0);
  Frames(1);
  Screens().Options();
  SetUp("Radio A", 0, -1, 1, [this] { NoSwitches(); });
  ASSERT_GE(GameControllers::AttachVirtual("Radio B", 16), 0);
  Frames(1);
  // Radio B reaches half its axes: its own ends.
  SetUp("Radio B", 0, -0.5f, 0.5f, [this] { NoSwitches(); });
  ASSERT_EQ(ControllerProfiles::All().size(), 2u);

  StartFreeFlight();
  auto throttleOf = [this](const char* controller, float axis) {
    Set(controller, 1, axis);
    Frames(2);
    return Read().throttle;
  };
  Set("Radio A", 1, -1);
  EXPECT_FLOAT_EQ(throttleOf("Radio B", 0.5f), 1.0f) << "B, set up last, is read";
  ASSERT_TRUE(GameControllers::DetachVirtual("Radio B"));
  Frames(2);
  EXPECT_NEAR(throttleOf("Radio A", 0.5f), 0.75f, 1e-4f) << "A takes over with its own ends";
  ASSERT_GE(GameControllers::AttachVirtual("Radio B", 16), 0);
  Frames(2);
  EXPECT_EQ(GameControllers::Read().name, "Radio B") << "plugged in, its profile is used at once";
  EXPECT_NEAR(throttleOf("Radio B", 0.25f), 0.75f, 1e-4f);
  EXPECT_EQ(Notice().text, "Radio B: its own set-up is in use");
  EXPECT_TRUE(Notice().Object().Shown());
  EXPECT_EQ(Preferences::Current().GetString("radioName"), "Radio B") << "the mapping in use, under its keys";

  // A new run of the game finds each profile again: B as it was left, A once B goes.
  Rebuild();
  StartFreeFlight();
  EXPECT_NEAR(throttleOf("Radio B", 0.25f), 0.75f, 1e-4f);
  ASSERT_TRUE(GameControllers::DetachVirtual("Radio B"));
  Frames(2);
  EXPECT_NEAR(throttleOf("Radio A", 0.5f), 0.75f, 1e-4f);
}

// A damaged list of profiles is set aside with a warning; the next set-up keeps a sound one.
TEST_F(Controllers, ADamagedProfileListReadsAsNoneAndTheNextSetUpMendsIt) {
  Preferences::Current().SetString("controllerProfiles", "[{\"guid\": ");
  platform::LogCapture log;
  EXPECT_TRUE(ControllerProfiles::All().empty());
  EXPECT_TRUE(testsupport::Warned(log, "set the controllers up again"));
  ASSERT_GE(GameControllers::AttachVirtual("Radio A", 16), 0);
  Frames(1);
  Screens().Options();
  SetUp("Radio A", 0, -1, 1, [this] { NoSwitches(); });
  ASSERT_EQ(ControllerProfiles::All().size(), 1u);
  EXPECT_EQ(ControllerProfiles::All().front().name, "Radio A");
  EXPECT_EQ(ControllerProfiles::All().front().roll.axle, "Axis 4");
}

// The deadband is set on the controller type step and taken by the router at once.
TEST_F(Controllers, TheDeadbandSliderSetsTheBandTheRouterReadsWithin) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio A", 16), 0);
  Frames(1);
  Screens().Options();
  SetUp("Radio A", 0, -1, 1, [this] { NoSwitches(); });
  Screens().SelectInputController();
  SlideTo(*Wizard().deadbandSlider, 0.1f);
  EXPECT_NEAR(PlayerSettings::Deadband(), 0.1f, 2e-3f);
  EXPECT_EQ(Wizard().deadbandValue->text, "10 %");
  Tap(*Wizard().cancelBtn);
  StartFreeFlight();
  Set("Radio A", 4, 0.095f);
  Frames(2);
  EXPECT_EQ(Read().roll, 0.0f) << "inside the band";
  Set("Radio A", 4, -0.2f);
  Frames(2);
  EXPECT_NEAR(Read().roll, -(0.2f - PlayerSettings::Deadband()) / (1 - PlayerSettings::Deadband()), 1e-3f);
}

TEST_F(Controllers, AnUnknownControllerAsksForTheSetUpOnTheGameScreen) {
  PlayerSettings::SetInputController("Radio");
  ASSERT_GE(GameControllers::AttachVirtual("Radio A", 16), 0);
  Frames(1);
  Screens().Options();
  SetUp("Radio A", 0, -1, 1, [this] { NoSwitches(); });
  StartFreeFlight();
  ASSERT_GE(GameControllers::AttachVirtual("Radio C", 16), 0);
  Frames(2);
  EXPECT_TRUE(Notice().Object().Shown());
  EXPECT_EQ(Notice().text, "New controller Radio C: set it up in Options, Controller type");
  EXPECT_EQ(GameControllers::Read().name, "Radio A") << "the one set up is still read";
  RealSeconds(GameScreen::noticeSeconds + 0.5);
  EXPECT_FALSE(Notice().Object().Shown()) << "the notice goes after a while";

  // Plugged in on the menus, its notice waits for the flight.
  Screens().Options();
  ASSERT_GE(GameControllers::AttachVirtual("Radio D", 16), 0);
  RealSeconds(GameScreen::noticeSeconds + 1);
  Tap(Find<platform::Button>("backBtn"));
  Frames(1);
  EXPECT_TRUE(Notice().Object().Shown());
  EXPECT_EQ(Notice().text, "New controller Radio D: set it up in Options, Controller type");
}

// A game controller, plugged in while the touch sticks are chosen, flies at once on the usual
// layout: the left stick's centre holds the drone's height, the shoulders restart and switch mode.
TEST_F(Controllers, AGameControllerFliesWithNoSetUpAndItsCentredThrottleHoldsHeight) {
  ASSERT_EQ(PlayerSettings::InputController(), "Touchscreen");
  StartFreeFlight();
  ASSERT_GE(GameControllers::AttachVirtualGamepad("Pad"), 0);
  Frames(2);
  EXPECT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_TRUE(Router().GamepadLayout());
  EXPECT_EQ(Notice().text, "Game controller Pad: flying with it now");
  EXPECT_FLOAT_EQ(Read().throttle, Drone().HoverThrottle()) << "centred is hover";

  // Off the ground with the left stick pushed up (SDL counts up as negative), then let go.
  const float ground = Drone().Object().Position().y;
  Set("Pad", 2, -0.7f);
  for (int i = 0; i < 600 && Drone().Object().Position().y < ground + 2; ++i) Frames(1);
  ASSERT_GT(Drone().Object().Position().y, ground + 2) << "it climbs";
  // The thumb eases the climb off, a little below the centre, and lets the stick spring back.
  Set("Pad", 2, 0.3f);
  for (int i = 0; i < 600 && VerticalSpeed() > 0.1f; ++i) Frames(1);
  Set("Pad", 2, 0);
  RealSeconds(0.5);
  float worst = 0;
  const float from = Drone().Object().Position().y;
  for (int i = 0; i < 60 * 8; ++i) {
    Frames(1);
    worst = std::max(worst, std::abs(VerticalSpeed()));
  }
  EXPECT_LT(worst, 0.3f);
  EXPECT_LT(std::abs(Drone().Object().Position().y - from), 2.4f) << "no faster on average";
  std::cout << "[ controllers ] game controller centred for 8 s: vertical speed at most " << worst
            << " m/s, height " << from << " to " << Drone().Object().Position().y << std::endl;

  // The right stick rolls and pitches; the left one yaws.
  Set("Pad", 3, 1);
  Set("Pad", 4, -1);
  Set("Pad", 1, -1);
  Frames(2);
  EXPECT_EQ(Read().roll, 1.0f);
  EXPECT_EQ(Read().pitch, 1.0f) << "pushed up lowers the nose";
  EXPECT_EQ(Read().yaw, -1.0f);

  const FlyMode before = PlayerSettings::CurrentFlyMode();
  ASSERT_TRUE(GameControllers::SetVirtualButton("Pad", MyInput::kPadFlyModeButton, true));
  Frames(2);
  ASSERT_TRUE(GameControllers::SetVirtualButton("Pad", MyInput::kPadFlyModeButton, false));
  Frames(1);
  EXPECT_NE(PlayerSettings::CurrentFlyMode(), before) << "the right shoulder switches the mode";
  int restarts = 0;
  const platform::ListenerId counting = Drone().Restarting.Join([&restarts] { ++restarts; });
  ASSERT_TRUE(GameControllers::SetVirtualButton("Pad", MyInput::kPadRestartButton, true));
  Frames(2);
  EXPECT_EQ(restarts, 1) << "the left shoulder restarts";
  Drone().Restarting.Leave(counting);
}

TEST_F(Controllers, InTheRealisticModelAGameControllersThrottleStickIsTheUsualFullRange) {
  FlightSettings::SetFlightModel(FlightSettings::Model::Realistic);
  StartFreeFlight();
  ASSERT_NE(Drone().Realistic(), nullptr);
  ASSERT_GE(GameControllers::AttachVirtualGamepad("Pad"), 0);
  Frames(2);
  ASSERT_TRUE(Router().GamepadLayout());
  const struct {
    float stick;  // SDL's reading: up is negative
    float throttle;
  } cases[] = {{1, 0}, {0, 0.5f}, {-0.5f, 0.75f}, {-1, 1}};
  for (const auto& c : cases) {
    Set("Pad", 2, c.stick);
    Frames(2);
    EXPECT_NEAR(Read().throttle, c.throttle, 1e-4f) << "stick " << c.stick;
  }
}

}  // namespace
