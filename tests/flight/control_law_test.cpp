// The drone's control law (Quadrocopter::ControlQuad) on the real physics body: the spins it adds
// and the lift it applies in one physics step, in each flight mode, and its guards.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "support/alloc_counter.h"
#include "support/game_fixture.h"

namespace {

using platform::Quat;
using platform::Vec2;
using platform::Vec3;
using testing::ElementsAre;
using testing::FloatNear;
namespace math = platform::math;

constexpr float kDt = platform::Time::kFixedStep;

struct Inputs {
  float yaw = 0, throttle = 0, roll = 0, pitch = 0;
};

struct Applied {
  Vec3 spin;      // change of angular velocity made by the call
  Vec3 velocity;  // linear velocity after the step, from rest
};

std::string Text(const Vec3& v) { return fmt::format("({:.5f}, {:.5f}, {:.5f})", v.x, v.y, v.z); }

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
  EXPECT_LE(glm::length(actual - expected), tolerance) << Text(actual) << " expected " << Text(expected);
}

class ControlLawTest : public testsupport::GameFixture {
 protected:
  /// In the next physics step: places the drone at rest, then calls the law once with these
  /// inputs. The step's other call, the router's, comes first and its sticks are at rest.
  Applied ControlOnce(FlyMode mode, const Vec3& position, const Quat& rotation, const Inputs& in) {
    PlayerSettings::SetCurrentFlyMode(mode);
    Applied applied{};
    InNextStep([&] {
      PlaceAtRest(position, rotation);
      const Vec3 before = Body().AngularVelocity();
      Drone().ControlQuad(Vec2(in.yaw, in.throttle), Vec2(in.roll, in.pitch));
      applied.spin = Body().AngularVelocity() - before;
    });
    Step(1);
    applied.velocity = Body().Velocity();
    return applied;
  }

  /// The lift force of that call: the step's velocity change beyond what the same step gives with
  /// the throttle at 0, times mass over the step (the body's small linear drag makes it read a
  /// little low).
  Vec3 Lift(FlyMode mode, const Vec3& position, const Quat& rotation, const Inputs& in) {
    Inputs none = in;
    none.throttle = 0;
    const Vec3 with = ControlOnce(mode, position, rotation, in).velocity;
    const Vec3 without = ControlOnce(mode, position, rotation, none).velocity;
    return (with - without) * Body().Mass() / kDt;
  }
};

struct SpinCase {
  const char* name;
  FlyMode mode;
  Vec3 euler;  // the drone's rotation
  Inputs in;
  Vec3 spin;  // with the default sensitivity: k = 37.5
};

const Vec3 kTurned{0, 90, 0};  // facing +x: forward (1, 0, 0), right (0, 0, -1), up (0, 1, 0)

TEST_F(ControlLawTest, SpinsFollowTheModeInTheDronesOwnAxes) {
  const SpinCase cases[] = {
      {"ACR full yaw", FlyMode::ACR, kTurned, {1, 0, 0, 0}, {0, 0.75f, 0}},
      {"ACR half yaw left, signed square", FlyMode::ACR, kTurned, {-0.5f, 0, 0, 0}, {0, -0.1875f, 0}},
      {"ACR half roll", FlyMode::ACR, kTurned, {0, 0, 0.5f, 0}, {-0.1875f, 0, 0}},
      {"ACR half roll, half pitch up", FlyMode::ACR, kTurned, {0, 0, 0.5f, -0.5f}, {-0.1875f, 0, 0.1875f}},
      {"ACR full pitch", FlyMode::ACR, kTurned, {0, 0, 0, 1}, {0, 0, -0.75f}},
      {"ACR centred sticks", FlyMode::ACR, {20, 0, 30}, {0, 0.5f, 0, 0}, {0, 0, 0}},
      {"HRZ ignores roll and pitch", FlyMode::HRZ, kTurned, {0, 1, 1, 1}, {0, 0, 0}},
      {"HRZ yaw", FlyMode::HRZ, kTurned, {1, 0, 1, -1}, {0, 0.75f, 0}},
      {"ANG level and centred", FlyMode::ANG, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}},
      {"ANG asks for 10 degrees nose down", FlyMode::ANG, {0, 0, 0}, {0, 0, 0, 10.0f / 60}, {0.25f, 0, 0}},
      {"ANG nose 10 degrees down, centred", FlyMode::ANG, {10, 0, 0}, {}, {-0.25f, 0, 0}},
      {"ANG 350 degrees is -10", FlyMode::ANG, {350, 0, 0}, {}, {0.25f, 0, 0}},
      {"ANG asks for 10 degrees bank right", FlyMode::ANG, {0, 0, 0}, {0, 0, 10.0f / 60, 0}, {0, 0, -0.25f}},
      {"ANG banked 10 left, centred", FlyMode::ANG, {0, 0, 10}, {}, {0, 0, -0.25f}},
      {"ANG banked 10 right, asks 10 left", FlyMode::ANG, {0, 0, -10}, {0, 0, -10.0f / 60, 0}, {0, 0, 0.5f}},
      {"ANG full pitch up", FlyMode::ANG, {0, 0, 0}, {0, 0, 0, -1}, {-1.5f, 0, 0}},
      {"ANG turned, full roll and yaw", FlyMode::ANG, kTurned, {1, 0, 1, 0}, {-1.5f, 0.75f, 0}},
  };
  StartFreeFlight();
  ASSERT_FLOAT_EQ(Drone().SensFactor(), 37.5f);
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Applied applied = ControlOnce(c.mode, Vec3(0, 5, 0), math::Euler(c.euler), c.in);
    ExpectNear(applied.spin, c.spin, 1e-4f);
  }
}

struct LiftCase {
  const char* name;
  float height;
  Vec3 euler;
  Inputs in;
  Vec3 force;
  Vec3 spin;
};

TEST_F(ControlLawTest, LiftIsThrottleSquaredAlongUpAndStopsAtTheHeightCeiling) {
  const float s = std::sin(30 * math::kDegToRad), c = std::cos(30 * math::kDegToRad);
  const LiftCase cases[] = {
      {"full throttle", 5, {0, 0, 0}, {0, 1, 0, 0}, {0, 5, 0}, {0, 0, 0}},
      {"half throttle", 5, {0, 0, 0}, {0, 0.5f, 0, 0}, {0, 1.25f, 0}, {0, 0, 0}},
      {"banked 30 degrees left", 5, {0, 0, 30}, {0, 1, 0, 0}, {-5 * s, 5 * c, 0}, {0, 0, 0}},
      {"just below the ceiling", 24.99f, {0, 0, 0}, {1, 1, 0, 0}, {0, 5, 0}, {0, 0.75f, 0}},
      {"at the ceiling: no lift, the yaw still acts", 25, {0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0}, {0, 0.75f, 0}},
      {"above the ceiling, rolling", 30, {0, 0, 0}, {0, 1, 0.5f, 0}, {0, 0, 0}, {0, 0, -0.1875f}},
  };
  StartFreeFlight();
  for (const LiftCase& k : cases) {
    SCOPED_TRACE(k.name);
    const Vec3 position(0, k.height, 0);
    const Vec3 force = Lift(FlyMode::ACR, position, math::Euler(k.euler), k.in);
    ExpectNear(force, k.force, 0.015f * glm::length(k.force) + 1e-3f);
    ExpectNear(ControlOnce(FlyMode::ACR, position, math::Euler(k.euler), k.in).spin, k.spin, 1e-4f);
  }
}

TEST_F(ControlLawTest, WhileNoGameIsOnTheLawDoesNothingAtAll) {
  StartFreeFlight();
  SetSticks(Vec2(0, StickForThrottle(0.5f)));
  Step(3);
  ASSERT_FLOAT_EQ(Drone().LastThrottle(), 0.5f);
  Main().OpenMainMenu();
  Frames(90);  // the glide is over

  std::vector<float> events;
  Drone().ChangeThrottle.Join([&](float value) { events.push_back(value); });
  const Vec3 position = Drone().Object().Position();
  // Through the router, with every stick deflected...
  SetSticks(Vec2(1, StickForThrottle(1)), Vec2(1, -1));
  Step(5);
  // ...and called directly.
  Vec3 spin{1, 1, 1};
  InNextStep([&] {
    const Vec3 before = Body().AngularVelocity();
    Drone().ControlQuad(Vec2(1, 0.9f), Vec2(-1, 1));
    spin = Body().AngularVelocity() - before;
  });
  Step(1);

  EXPECT_EQ(spin, Vec3(0, 0, 0));
  EXPECT_TRUE(events.empty());
  EXPECT_FLOAT_EQ(Drone().LastThrottle(), 0.5f) << "the last throttle is not updated either";
  EXPECT_EQ(Body().Velocity(), Vec3(0, 0, 0));
  EXPECT_EQ(Body().AngularVelocity(), Vec3(0, 0, 0));
  ExpectNear(Drone().Object().Position(), position, 1e-5f);
}

TEST_F(ControlLawTest, ABrokenPropellerStopsTheLawButTheThrottleEventStillFollowsTheStick) {
  StartFreeFlight();
  // One propeller held against a pillar at full throttle breaks in six steps.
  platform::SceneObject& pillar = AddWall("Pillar", StartPoint() + Vec3(0.19f, 0, 0.19f), Vec3(0.06f, 4, 0.06f));
  SetSticks(Vec2(0, StickForThrottle(1)));
  Step(6);
  ASSERT_FALSE(Props().PropsIsActive());
  GetScene().Destroy(pillar);
  GetScene().FlushDestroys();

  std::vector<float> events;
  Drone().ChangeThrottle.Join([&](float value) { events.push_back(value); });
  PlaceAtRest(Vec3(0, 5, 0));
  SetSticks(Vec2(1, StickForThrottle(0.3f)), Vec2(1, 1));
  Step(1);
  EXPECT_EQ(Body().AngularVelocity(), Vec3(0, 0, 0)) << "no spin";
  // Gravity alone: no lift (the drone's small drag takes a little off).
  const Vec3 velocity = Body().Velocity();
  EXPECT_NEAR(velocity.y, platform::PhysicsWorld::kGravity.y * kDt, 0.002f);
  EXPECT_EQ(velocity.x, 0.0f);
  EXPECT_EQ(velocity.z, 0.0f);
  EXPECT_THAT(events, ElementsAre(FloatNear(0.09f, 1e-6f)));
  EXPECT_NEAR(Drone().LastThrottle(), 0.3f, 1e-6f);

  SetSticks(Vec2(0, StickForThrottle(0.6f)));
  Step(2);
  EXPECT_THAT(events, ElementsAre(FloatNear(0.09f, 1e-6f), FloatNear(0.36f, 1e-6f)));
}

TEST_F(ControlLawTest, TheThrottleEventIsRaisedOnlyWhenTheThrottleChanges) {
  StartFreeFlight();
  std::vector<float> events;
  Drone().ChangeThrottle.Join([&](float value) { events.push_back(value); });
  for (float throttle : {0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.2f, 0.0f, 0.0f}) {
    SetSticks(Vec2(0, StickForThrottle(throttle)));
    Step(1);
  }
  // The first 0 equals the throttle last seen (0 since creation): no event.
  EXPECT_THAT(events, ElementsAre(FloatNear(0.25f, 1e-6f), FloatNear(1.0f, 1e-6f), FloatNear(0.04f, 1e-6f),
                                  FloatNear(0.0f, 1e-6f)));
}

TEST_F(ControlLawTest, TheLawAllocatesNothing) {
  StartFreeFlight();
  int events = 0;
  Drone().ChangeThrottle.Join([&](float) { ++events; });
  const FlyMode modes[] = {FlyMode::ACR, FlyMode::ANG, FlyMode::HRZ};
  int step = 0;
  long long allocations = 0;
  float spun = 0;
  EveryStep([&] {
    // Changing the mode writes the store, which may allocate: not counted.
    if (step % 100 == 0) PlayerSettings::SetCurrentFlyMode(modes[(step / 100) % 3]);
    const float t = static_cast<float>(step) * 0.05f;
    const Vec2 yawThrottle(std::sin(t), 0.6f + 0.4f * std::sin(t * 0.7f));
    const Vec2 rollPitch(std::cos(t * 1.3f), std::sin(t * 0.9f));
    const Vec3 before = Body().AngularVelocity();
    const long long count = AllocationCounter::Count();
    Drone().ControlQuad(yawThrottle, rollPitch);
    allocations += AllocationCounter::Count() - count;
    spun += glm::length(Body().AngularVelocity() - before);
    ++step;
  });
  Step(300);
  EveryStep(nullptr);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(events, 100) << "the throttle event was raised along the way";
  EXPECT_GT(spun, 1.0f) << "the law did act";
}

}  // namespace
