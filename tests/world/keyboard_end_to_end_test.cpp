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
    keyboard.Update(keys, static_cast<float>(kFrameSeconds), LeftStick(), RightStick());
    Frames(1);
    worst = std::min({worst, Props().FR(), Props().FL(), Props().BR(), Props().BL()});
    maxRightLength = std::max(maxRightLength, glm::length(RightStick().Input()));
  }

  KeyboardSticks keyboard;
  float worst = 1;
  float maxRightLength = 0;
};

TEST_F(KeyboardEndToEnd, APersonAtTheKeyboardTakesOffFromTheGroundAndFliesTheFirstLap) {
  for (const FlightSettings::Model model : {FlightSettings::Model::Arcade, FlightSettings::Model::Realistic})
  for (std::size_t place = 0; place < 2; ++place) {
    FlightSettings::SetFlightModel(model);
    CircuitRace& race = TrackOf<CircuitRace>(place);
    SCOPED_TRACE(race.TrackInfoSaveName() + " " + FlightSettings::ModelKey(model));
    StartGame(race);
    ASSERT_EQ(Drone().FlightModel(), model);
    SettleFrame();
    worst = 1;
    for (int i = 0; i < 90; ++i) KeysFrame({});  // dropped at the start marker, it settles
    ASSERT_LT(Drone().Object().Position().y, race.StartPosition().Position().y - 0.5f) << "on the ground";
    ASSERT_LT(glm::length(Body().Velocity()), 0.02f);

    TestPilot pilot(TestPilot::HumanPace());
    float highest = 0;
    for (int frame = 0; frame < 60 * 120 && race.Laps() < 1 && Props().PropsIsActive(); ++frame) {
      KeysFrame(KeyboardPilot::Keys(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds)), LeftStick(),
                                    RightStick()));
      highest = std::max(highest, Drone().Object().Position().y);
    }
    EXPECT_GT(highest, race.StartPosition().Position().y) << "took off";
    ASSERT_EQ(race.Laps(), 1) << "gate " << race.Counter() + 1 << ", worst propeller " << worst;
    EXPECT_GT(worst, 0.9f);
    EXPECT_LE(maxRightLength, 1.0f + 1e-6f);
    std::cout << "[ keyboard ] " << FlightSettings::ModelKey(model) << " first lap of " << race.TrackInfoSaveName() << " at " << race.Timer()
              << ", lowest propeller " << worst << std::endl;
  }
}

}  // namespace
