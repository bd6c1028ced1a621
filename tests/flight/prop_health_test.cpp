#include "flight/prop_health.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/position_and_rotation.h"
#include "input/my_input.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "support/game_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;
using testing::ElementsAre;

using Health = std::array<float, 4>;  // fr, fl, br, bl

/// Propeller damage on the real physics: the drone's propeller contact volumes against walls.
class PropHealthTest : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    StartFreeFlight();
    Props().HealthUpdate.Join([this](float fr, float fl, float br, float bl) { updates.push_back({fr, fl, br, bl}); });
    Props().PropsIsDestroyed.Join([this] { ++destroyed; });
  }

  Health Now() { return {Props().FR(), Props().FL(), Props().BR(), Props().BL()}; }

  /// A thin pillar that the forward-right propeller's volume overlaps and the frame does not touch.
  platform::SceneObject& PillarAtForwardRight(const std::string& tag = "") {
    return AddWall("Pillar", StartPoint() + Vec3(0.19f, 0, 0.19f), Vec3(0.06f, 4, 0.06f), tag);
  }

  std::vector<Health> updates;
  int destroyed = 0;
};

/// 1 - amount, `steps` times, in 32-bit floats as the game holds them.
float Worn(float amount, int steps) {
  float value = 1;
  for (int i = 0; i < steps; ++i) value -= amount;
  return value > 0 ? value : 0;
}

TEST_F(PropHealthTest, FullThrottleAgainstAWallBreaksThePropellerAtTheSixthContactStep) {
  PillarAtForwardRight();
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(5);
  EXPECT_EQ(updates.size(), 5u) << "one report per step of contact";
  EXPECT_GT(Props().FR(), 0.0f);
  EXPECT_LT(Props().FR(), 1e-7f) << "five steps of 0.2 leave about 0.00000003";
  EXPECT_FLOAT_EQ(Props().FR(), Worn(0.2f, 5));
  EXPECT_TRUE(Props().PropsIsActive());
  EXPECT_EQ(destroyed, 0);

  Step(1);
  EXPECT_EQ(Props().FR(), 0.0f) << "never below 0";
  EXPECT_FALSE(Props().PropsIsActive());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(updates.back(), (Health{0, 1, 1, 1}));

  // Broken: contacts still report, the destruction is not raised again.
  Step(3);
  EXPECT_EQ(updates.size(), 9u);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Now(), (Health{0, 1, 1, 1}));
}

TEST_F(PropHealthTest, DamageIsAFifthOfTheThrottlePerStepAboveATenthOfThrottle) {
  struct Case {
    const char* name;
    float stick;  // the left stick's vertical input
    int steps;
    float fr;
    bool active;
  };
  // The stick reads -0.8 as a throttle of 0.099999994 and the next value up as 0.10000002: the
  // two throttles closest to 0.1 that the input can give.
  const Case cases[] = {
      {"half throttle, nine steps", 0, 9, Worn(0.1f, 9), true},
      {"half throttle, ten steps", 0, 10, 0, false},
      {"a tenth of throttle: no damage", -0.8f, 12, 1, true},
      {"just above a tenth", -0.79999995f, 1, 1 - 0.2f * 0.10000002f, true},
      {"no throttle", -1, 12, 1, true},
  };
  PillarAtForwardRight();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFreeFlight();  // repairs and puts the drone back against the pillar
    updates.clear();
    destroyed = 0;
    SetSticks(Vec2(0, c.stick));
    Step(c.steps);
    EXPECT_FLOAT_EQ(Props().FR(), c.fr);
    EXPECT_EQ(Props().PropsIsActive(), c.active);
    EXPECT_EQ(destroyed, c.active ? 0 : 1);
    EXPECT_EQ(updates.size(), static_cast<std::size_t>(c.steps)) << "raised for every contact, damage or not";
    EXPECT_EQ(updates.back(), Now());
  }
}

TEST_F(PropHealthTest, TwoPropellersOnOneWallWearTogetherAndTheDroneBreaksOnce) {
  // Along the drone's right side: both right propellers touch it.
  AddWall("Wall", StartPoint() + Vec3(0.19f, 0, 0), Vec3(0.06f, 4, 0.6f));
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(5);
  EXPECT_EQ(updates.size(), 10u);
  EXPECT_FLOAT_EQ(Props().FR(), Worn(0.2f, 5));
  EXPECT_FLOAT_EQ(Props().BR(), Worn(0.2f, 5));
  Step(1);
  EXPECT_EQ(Now(), (Health{0, 1, 0, 1}));
  EXPECT_EQ(destroyed, 1);
}

TEST_F(PropHealthTest, AContactIsReportedOncePerStepUntilTheDroneLeaves) {
  PillarAtForwardRight();
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(2);
  ASSERT_EQ(updates.size(), 2u);
  Drone().GoToPosition(PositionAndRotation(StartPoint() + Vec3(5, 0, 5), platform::math::Identity()));
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(5);
  EXPECT_EQ(updates.size(), 2u) << "away from the pillar: no more contact";
  EXPECT_FLOAT_EQ(Props().FR(), Worn(0.2f, 2));
}

TEST_F(PropHealthTest, TouchingAGateCostsNothingAndReportsNothing) {
  PillarAtForwardRight("Gate");
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(10);
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(Now(), (Health{1, 1, 1, 1}));
}

TEST_F(PropHealthTest, StandingOnTheGroundThePropellersTouchNothingWhateverTheThrottle) {
  Step(80);  // falls from 1 unit onto the ground with the throttle at 0
  ASSERT_LT(Drone().Object().Position().y, 0.2f);
  EXPECT_TRUE(updates.empty()) << "the drone stands on its feet: no propeller reports a contact";

  SetSticks(Vec2(0, StickForThrottle(0.3f)));  // too little to lift off
  Step(25);
  EXPECT_TRUE(updates.empty());
  EXPECT_EQ(Now(), (Health{1, 1, 1, 1}));
}

TEST_F(PropHealthTest, ANewGameRepairsAllFour) {
  PillarAtForwardRight();
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(6);
  ASSERT_FALSE(Props().PropsIsActive());
  GetScene().Destroy(*GetScene().Find("Pillar"));
  GetScene().FlushDestroys();
  updates.clear();
  destroyed = 0;

  Main().StartNewGame();

  EXPECT_EQ(Now(), (Health{1, 1, 1, 1}));
  EXPECT_TRUE(Props().PropsIsActive());
  EXPECT_THAT(updates, ElementsAre(Health{1, 1, 1, 1}));
  EXPECT_EQ(destroyed, 0);
  // And it flies again: full throttle lifts it.
  SettleFrame();
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(20);
  EXPECT_GT(Drone().Object().Position().y, StartPoint().y + 0.05f);
}

}  // namespace
