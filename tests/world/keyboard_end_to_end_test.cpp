// Flying with the keyboard, through the path the desktop shell takes: KeyboardSticks moves the
// on-screen sticks once a frame, before the frame runs, and the game reads the sticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "input/keyboard_sticks.h"
#include "input/yaw_throttle_joystick.h"
#include "pilot/keyboard_pilot.h"
#include "pilot/test_pilot.h"
#include "platform/physics/rigid_body.h"
#include "settings/flight_settings.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"

namespace {

class KeyboardEndToEnd : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  /// One frame with these keys held.
  void KeysFrame(const KeyboardSticks::Keys& keys) {
    keyboard.Update(keys, static_cast<float>(kFrameSeconds), LeftStick(), RightStick(), Drone().HoverThrottle());
    Frames(1);
    worst = std::min({worst, Props().FR(), Props().FL(), Props().BR(), Props().BL()});
    maxRightLength = std::max(maxRightLength, glm::length(RightStick().Input()));
    if (keys.hover) ++hoverPresses;
    const bool throttleKey = keys.throttleUp || keys.throttleDown;
    if (throttleKey && !throttleWasDown) ++throttlePresses;
    throttleWasDown = throttleKey;
  }
  /// The frame's keys for what the pilot wants.
  KeyboardSticks::Keys Hands(const Controls& wanted) {
    return fingers.Keys(wanted, LeftStick(), RightStick(), Drone().HoverThrottle(), static_cast<float>(kFrameSeconds));
  }
  float Height() { return Drone().Object().Position().y; }

  KeyboardSticks keyboard;
  KeyboardPilot fingers;
  float worst = 1;
  float maxRightLength = 0;
  int hoverPresses = 0;
  int throttlePresses = 0;
  bool throttleWasDown = false;
};

// Take-off from the ground, a hover held with the hover key and taps, the first lap, a landing:
// on both shipped places' first race, in both flight models.
TEST_F(KeyboardEndToEnd, APersonAtTheKeyboardTakesOffHoversFliesTheFirstLapAndLands) {
  for (const FlightSettings::Model model : {FlightSettings::Model::Arcade, FlightSettings::Model::Realistic})
  for (std::size_t place = 0; place < 2; ++place) {
    FlightSettings::SetFlightModel(model);
    CircuitRace& race = TrackOf<CircuitRace>(place);
    SCOPED_TRACE(race.TrackInfoSaveName() + " " + FlightSettings::ModelKey(model));
    StartGame(race);
    ASSERT_EQ(Drone().FlightModel(), model);
    SettleFrame();
    worst = 1;
    keyboard = {};
    fingers = {};
    for (int i = 0; i < 90; ++i) KeysFrame({});  // dropped at the start marker, it settles
    const float ground = Height();
    ASSERT_LT(ground, race.StartPosition().Position().y - 0.5f) << "on the ground";
    ASSERT_LT(glm::length(Body().Velocity()), 0.02f);

    TestPilot pilot(TestPilot::HumanPace());
    // Up, and then a hover where it is, until it has settled.
    hoverPresses = throttlePresses = 0;
    int frame = 0;
    for (; frame < 60 * 20 && (pilot.Doing() == TestPilot::Manoeuvre::TakeOff || frame < 60 * 6); ++frame) {
      KeysFrame(Hands(pilot.Fly(Drone(), nullptr, static_cast<float>(kFrameSeconds))));
    }
    ASSERT_NE(pilot.Doing(), TestPilot::Manoeuvre::TakeOff);
    EXPECT_GT(Height(), ground + 0.5f) << "took off";

    // Ten real seconds of hover: the height stays within half a unit.
    float low = Height(), high = Height();
    for (int i = 0; i < 60 * 10; ++i) {
      KeysFrame(Hands(pilot.Fly(Drone(), nullptr, static_cast<float>(kFrameSeconds))));
      low = std::min(low, Height());
      high = std::max(high, Height());
    }
    EXPECT_LT(high - low, 0.5f) << "from " << low << " to " << high;
    EXPECT_GE(hoverPresses, 1) << "the hover key took it there";
    EXPECT_GE(throttlePresses, 1);
    EXPECT_GT(worst, 0.99f) << "nothing touched";
    std::cout << "[ keyboard ] hover over 10 s on " << race.TrackInfoSaveName() << ": height from " << low << " to "
              << high << " (" << high - low << "), " << hoverPresses << " hover presses, " << throttlePresses
              << " throttle taps or holds" << std::endl;

    for (frame = 0; frame < 60 * 120 && race.Laps() < 1 && Props().PropsIsActive(); ++frame) {
      KeysFrame(Hands(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds))));
    }
    ASSERT_EQ(race.Laps(), 1) << "gate " << race.Counter() + 1 << ", worst propeller " << worst;
    EXPECT_GT(worst, 0.9f);
    EXPECT_LE(maxRightLength, 1.0f + 1e-6f);
    const std::string lap = race.Timer();

    // Stopped where it is first, then down.
    for (int i = 0; i < 60 * 3; ++i) KeysFrame(Hands(pilot.Fly(Drone(), nullptr, static_cast<float>(kFrameSeconds))));
    for (frame = 0; frame < 60 * 40 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frame) {
      KeysFrame(Hands(pilot.Land(Drone(), static_cast<float>(kFrameSeconds))));
    }
    EXPECT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed);
    for (int i = 0; i < 60 * 3; ++i) KeysFrame(Hands(pilot.Land(Drone(), static_cast<float>(kFrameSeconds))));
    EXPECT_LT(glm::length(Body().Velocity()), 0.1f) << "at rest on the ground";
    EXPECT_LT(LeftStick().Throttle(), 0.05f) << "throttle down";
    EXPECT_GT(worst, 0.9f) << "a landing, not a crash";
    std::cout << "[ keyboard ] " << FlightSettings::ModelKey(model) << " first lap of " << race.TrackInfoSaveName() << " at " << lap << ", landed after "
              << frame / 60.0 << " s, lowest propeller " << worst << std::endl;
  }
}

}  // namespace
