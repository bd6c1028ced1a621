// The realistic model on the drone's real physics body, through the input router: the rates it
// turns at, its hover, the height ceiling, no arcade speed limit, and what the state shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/state_report.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

class RealisticDrone : public testsupport::GameFixture {
 protected:
  void Fly(FlightSettings::Model model, FlyMode mode, const Airframe& airframe = Airframe::Whoop()) {
    FlightSettings::SetFlightModel(model);
    FlightSettings::SetAirframe(airframe);
    PlayerSettings::SetCurrentFlyMode(mode);
    StartFreeFlight();
    PlaceAtRest(Vec3(0, 10, 0));
  }
  void Hold(float throttle, float roll = 0, float pitch = 0) {
    SetSticks(Vec2(0, StickForThrottle(throttle)), Vec2(roll, pitch));
  }
};

TEST_F(RealisticDrone, AFullRollStickTurnsTheBodyAtTheCurvesMaximumRate) {
  Fly(FlightSettings::Model::Realistic, FlyMode::ACR);
  Hold(Drone().HoverThrottle(), 1);
  Step(25);
  EXPECT_NEAR(Drone().BodyRates().x, 670, 670 * 0.03f);
  // The body really turns at it: the bank grows by the rate each step, about the drone's forward.
  const platform::Quat before = Drone().Object().Rotation();
  Step(1);
  const platform::Quat turned = glm::inverse(before) * Drone().Object().Rotation();
  EXPECT_NEAR(glm::degrees(glm::angle(turned)), 670 * platform::Time::kFixedStep, 670 * platform::Time::kFixedStep * 0.03f);
  EXPECT_NEAR(glm::dot(glm::axis(turned), Vec3(0, 0, -1)), 1, 0.01f) << "banking right, about the forward axis";

  const nlohmann::ordered_json state = app::StateReport::Build(GetScene());
  EXPECT_EQ(state["flightModel"], "realistic");
  EXPECT_NEAR(state["drone"]["bodyRates"][0].get<float>(), 670, 670 * 0.03f);
  ASSERT_EQ(state["drone"]["motors"].size(), 4u);
  for (const auto& m : state["drone"]["motors"]) {
    EXPECT_GE(m.get<float>(), Airframe::Whoop().idle);
    EXPECT_LE(m.get<float>(), 1);
  }
}

TEST_F(RealisticDrone, InTheArcadeModelTheStateHasNoMotorsAndTheBodysRates) {
  Fly(FlightSettings::Model::Arcade, FlyMode::ACR);
  Hold(0.7f, 0.5f);
  Step(20);
  const nlohmann::ordered_json state = app::StateReport::Build(GetScene());
  EXPECT_EQ(state["flightModel"], "arcade");
  EXPECT_TRUE(state["drone"]["motors"].is_null());
  const Vec3 w = glm::inverse(Drone().Object().Rotation()) * Body().AngularVelocity();
  EXPECT_NEAR(state["drone"]["bodyRates"][0].get<float>(), -w.z * math::kRadToDeg, 0.01f);
  EXPECT_GT(state["drone"]["bodyRates"][0].get<float>(), 10) << "banking right";
}

TEST_F(RealisticDrone, TheHoverThrottleHoldsEachAirframeInTheAir) {
  for (const Airframe* airframe : Airframe::All()) {
    SCOPED_TRACE(airframe->name);
    Fly(FlightSettings::Model::Realistic, FlyMode::ANG, *airframe);
    Hold(Drone().HoverThrottle());
    Step(15);  // the motors spin up from rest meanwhile, and it sinks a little
    const float sinking = Body().Velocity().y;
    EXPECT_GT(sinking, -0.5f);
    Step(100);
    // The weight is held: it sinks no faster, slower even (air coming up through the props).
    EXPECT_GE(Body().Velocity().y, sinking);
    EXPECT_LT(std::abs(Body().Velocity().y), 0.3f);
    EXPECT_NEAR(Drone().HoverThrottle(), (airframe->HoverCommand() - airframe->idle) / (1 - airframe->idle), 1e-6f);
  }
  // The arcade law's: lift is throttle squared x 5 against the body's weight.
  Fly(FlightSettings::Model::Arcade, FlyMode::ANG);
  EXPECT_NEAR(Drone().HoverThrottle(), std::sqrt(Body().Mass() * 9.81f / 5), 1e-5f);
}

TEST_F(RealisticDrone, AtTheCeilingThePropsLiftNothingAndNoSpeedLimitHoldsTheDrone) {
  Fly(FlightSettings::Model::Realistic, FlyMode::ANG);
  PlaceAtRest(Vec3(0, Drone().maxFlyHeight + 0.5f, 0));
  Hold(1);
  Step(10);
  EXPECT_LT(Body().Velocity().y, -1) << "full throttle, and it falls";

  Fly(FlightSettings::Model::Realistic, FlyMode::ANG, Airframe::FiveInch());
  Hold(1, 0, 0.8f);
  float fastest = 0;
  for (int i = 0; i < 150; ++i) {
    Step(1);
    fastest = std::max(fastest, glm::length(Body().Velocity()));
  }
  EXPECT_GT(fastest, Quadrocopter::maxSpeed * 1.5f);
}

TEST_F(RealisticDrone, ABrokenDroneGetsNoThrustAndTheThrottleEventStillFollowsTheStick) {
  Fly(FlightSettings::Model::Realistic, FlyMode::ANG);
  PlaceAtRest(StartPoint());
  // One propeller held against a pillar at full throttle breaks.
  platform::SceneObject& pillar = AddWall("Pillar", StartPoint() + Vec3(0.19f, 0, 0.19f), Vec3(0.06f, 4, 0.06f));
  Hold(1);
  for (int i = 0; i < 60 && Props().PropsIsActive(); ++i) Step(1);
  ASSERT_FALSE(Props().PropsIsActive());
  GetScene().Destroy(pillar);
  GetScene().FlushDestroys();
  std::vector<float> heard;
  Drone().ChangeThrottle.Join([&](float t) { heard.push_back(t); });
  PlaceAtRest(Vec3(0, 10, 0));
  Hold(0.5f);
  Step(1);
  Hold(1);
  Step(10);
  EXPECT_LT(Body().Velocity().y, -1);
  ASSERT_FALSE(heard.empty());
  EXPECT_FLOAT_EQ(heard.back(), 1);
  for (float m : Drone().Realistic()->MotorOutputs()) EXPECT_EQ(m, 0);
}

}  // namespace
