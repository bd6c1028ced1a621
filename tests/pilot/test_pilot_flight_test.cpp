#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "flight/quadrocopter.h"
#include "input/my_input.h"
#include "pilot/test_pilot.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "support/game_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

/// The test pilot's take-off and landing on the real game and physics, flown with the on-screen
/// sticks at the human pace.
class TestPilotFlight : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartFreeFlight();
  }

  /// One frame with the pilot's sticks on the on-screen sticks. The pilot decides before the frame,
  /// as a player's thumbs move before the game reads them.
  void FlyFrame(const TestPilot::Sticks& sticks) {
    SetSticks(Vec2(sticks.yaw, StickForThrottle(sticks.throttle)), Vec2(sticks.roll, sticks.pitch));
    Frames(1);
    const float throttle = Router().Current().throttle;
    maxThrottleChange = std::max(maxThrottleChange, std::abs(throttle - lastThrottle));
    lastThrottle = throttle;
    maxTilt = std::max(maxTilt, Tilt());
  }

  /// Degrees between the drone's up and the world's.
  float Tilt() {
    const float up = std::clamp(math::Up(Drone().Object().Rotation()).y, -1.0f, 1.0f);
    return std::acos(up) * math::kRadToDeg;
  }

  float Height() { return Drone().Object().Position().y; }

  static constexpr float kFrame = static_cast<float>(kFrameSeconds);
  float lastThrottle = 0;
  float maxThrottleChange = 0;
  float maxTilt = 0;
};

TEST_F(TestPilotFlight, FromTheGroundItRaisesTheThrottleGraduallyAndClimbsStraightUp) {
  SetSticks(Vec2(0, -1));
  RealSeconds(1);  // dropped at the start marker, it settles on the ground
  const float ground = Height();
  ASSERT_LT(Body().Velocity().y, 0.05f);
  ASSERT_LT(ground, StartPoint().y - 0.5f) << "standing on the ground";

  TestPilot pilot(TestPilot::HumanPace());
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::TakeOff);
  int frames = 0;
  for (; frames < 600 && pilot.Doing() == TestPilot::Manoeuvre::TakeOff; ++frames) {
    FlyFrame(pilot.Fly(Drone(), nullptr, kFrame));
  }
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Race) << "still taking off after " << frames << " frames";
  EXPECT_GE(Height(), ground + pilot.GetTuning().takeOffHeight);
  EXPECT_LT(maxTilt, 5) << "level all the way up";
  // A thumb's pace: full travel of the throttle in no less than a quarter of a second.
  EXPECT_LE(maxThrottleChange, kFrame / 0.25f + 1e-5f);
  // And then it holds its height.
  const float up = Height();
  for (int i = 0; i < 180; ++i) FlyFrame(pilot.Fly(Drone(), nullptr, kFrame));
  EXPECT_NEAR(Height(), up, 0.6f);
  EXPECT_LT(glm::length(Body().Velocity()), 0.5f);
}

TEST_F(TestPilotFlight, ItLandsLevelAtANormalRateAndThenThrottlesDown) {
  PlaceAtRest(StartPoint() + Vec3(0, 3, 0));
  TestPilot pilot(TestPilot::HumanPace());
  for (int i = 0; i < 180; ++i) FlyFrame(pilot.Fly(Drone(), nullptr, kFrame));
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Race) << "hovering";
  // A little forward speed to stop first.
  Body().SetVelocity(Vec3(0, 0, 2));

  maxTilt = 0;
  float fastestDescent = 0, lowTilt = 0;
  int frames = 0;
  for (; frames < 1200 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frames) {
    FlyFrame(pilot.Land(Drone(), kFrame));
    fastestDescent = std::max(fastestDescent, -Body().Velocity().y);
    if (Height() < 1) lowTilt = std::max(lowTilt, Tilt());
  }
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed) << "still landing after " << frames << " frames";
  EXPECT_LT(maxTilt, 25) << "it stops gently";
  EXPECT_LT(lowTilt, 5) << "and comes down level";
  EXPECT_GT(fastestDescent, 0.5f * pilot.GetTuning().descentSpeed);
  EXPECT_LT(fastestDescent, 1.5f * pilot.GetTuning().descentSpeed) << "a normal rate, no drop";
  EXPECT_LT(Height(), StartPoint().y - 0.5f) << "on the ground";

  // Down: the throttle goes to 0 at a thumb's pace after the reaction time, and stays there.
  for (int i = 0; i < 60; ++i) FlyFrame(pilot.Land(Drone(), kFrame));
  EXPECT_EQ(Router().Current().throttle, 0);
  EXPECT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed);
  EXPECT_LT(glm::length(Body().Velocity()), 0.05f);
  EXPECT_LE(maxThrottleChange, kFrame / 0.25f + 1e-5f);

  // Told to take off, it does.
  pilot.TakeOff();
  for (int i = 0; i < 300 && pilot.Doing() == TestPilot::Manoeuvre::TakeOff; ++i) {
    FlyFrame(pilot.Fly(Drone(), nullptr, kFrame));
  }
  EXPECT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Race);
}

TEST_F(TestPilotFlight, ALandingThatMustStopFirstEndsOnTheGroundNotInTheAir) {
  PlaceAtRest(StartPoint() + Vec3(0, 3, 0));
  TestPilot pilot(TestPilot::HumanPace());
  for (int i = 0; i < 180; ++i) FlyFrame(pilot.Fly(Drone(), nullptr, kFrame));
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Race) << "hovering";
  // Going down and fast sideways: it has been descending, and then holds its height to stop.
  Body().SetVelocity(Vec3(6, -1, 0));
  int frames = 0;
  for (; frames < 1200 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frames) {
    FlyFrame(pilot.Land(Drone(), kFrame));
  }
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed) << "still landing after " << frames << " frames";
  EXPECT_LT(Height(), StartPoint().y - 0.5f) << "it said it was down at " << Height();
  EXPECT_LT(glm::length(Body().Velocity()), 0.3f);
}

}  // namespace
