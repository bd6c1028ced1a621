#include "flight/quadrocopter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flight/prop_health.h"
#include "game/main_controller.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "platform/scene/camera.h"
#include "platform/physics/physics_world.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/routine.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

using platform::Quat;
using platform::Time;
using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

// Gravity's y is negative; the sign is turned so that weights and heights below come out positive.
constexpr float kG = -platform::PhysicsWorld::kGravity.y;

std::string Text(const Vec3& v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }

// The tolerance bounds the length of the difference, not each component separately.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const std::string& what = "") {
  EXPECT_LE(glm::length(actual - expected), tolerance) << what << ": " << Text(actual) << " expected " << Text(expected);
}

void ExpectSameRotation(const Quat& actual, const Quat& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0f, tolerance);
}

class QuadrocopterTest : public testsupport::GameFixture {
 protected:
  /// The throttle whose lift, 5 t^2 at a step of 0.02 s, carries the drone's weight.
  float HoverThrottle() { return std::sqrt(Body().Mass() * kG / 5.0f); }
};

TEST_F(QuadrocopterTest, AtHoverThrottleTheDroneHoldsItsHeightForTenSecondsInAngleMode) {
  StartFreeFlight();
  ASSERT_EQ(Drone().CurrentFlyMode(), FlyMode::ANG);
  SetSticks(Vec2(0, StickForThrottle(HoverThrottle())));
  // Both start beyond any height the drone can have, so the first sample replaces them.
  float low = 1e9f, high = -1e9f;
  // Watching every step catches a bob that has died away by the end of the flight.
  EveryStep([&] {
    const float y = Drone().Object().Position().y;
    low = std::min(low, y);
    high = std::max(high, y);
  });
  Step(500);  // 10 s of game time
  EXPECT_GT(low, StartPoint().y - 0.01f);
  EXPECT_LT(high, StartPoint().y + 0.01f);
  const Vec3 position = Drone().Object().Position();
  EXPECT_LT(glm::length(Vec2(position.x, position.z) - Vec2(StartPoint().x, StartPoint().z)), 1e-3f) << "no drift";
  ExpectSameRotation(Drone().Object().Rotation(), math::Identity(), 1e-5f);
}

TEST_F(QuadrocopterTest, AtFullThrottleTheDroneClimbsToTheCeilingAndGetsNoLiftAboveIt) {
  StartFreeFlight();
  SetSticks(Vec2(0, StickForThrottle(1)));
  struct Sample {
    float height, climb;
  };
  std::vector<Sample> samples;  // at the start of every step, before the physics moves the drone
  EveryStep([&] { samples.push_back({Drone().Object().Position().y, Body().Velocity().y}); });
  float fastest = 0;
  // Speed is read per frame because that is when the limit acts; between frames a step may push
  // the drone past it.
  EveryFrame([&] { fastest = std::max(fastest, glm::length(Body().Velocity())); });
  Step(1000);  // 20 s

  // Index of the first sample at or above the ceiling, or the number of samples if there is none.
  std::size_t reached = 0;
  while (reached < samples.size() && samples[reached].height < 25) ++reached;
  ASSERT_LT(reached, samples.size()) << "the drone never reached the ceiling";
  for (std::size_t i = 1; i < reached; ++i) ASSERT_GT(samples[i].height, samples[i - 1].height) << "step " << i;

  float top = 0;
  bool fellBack = false;
  // A sample is taken before its step, so height i decides whether step i gives lift, and the
  // effect shows in climb i + 1. The loop stops one short to keep that next sample in range.
  for (std::size_t i = reached; i + 1 < samples.size(); ++i) {
    top = std::max(top, samples[i].height);
    if (samples[i].height >= 25) {
      // Gravity and drag alone: the climb rate only falls.
      ASSERT_LT(samples[i + 1].climb, samples[i].climb) << "step " << i << " at height " << samples[i].height;
    } else {
      fellBack = true;
    }
  }
  EXPECT_GT(top, 25.0f);
  // Coasting up at the speed limit with no lift goes at most v^2 / 2g higher.
  EXPECT_LT(top, 25.0f + 10.5f * 10.5f / (2 * kG));
  EXPECT_TRUE(fellBack) << "without lift above the ceiling the drone sinks below it again";
  EXPECT_LE(fastest, 10.5f + 1e-4f) << "the speed limit holds at every frame";
}

// The whole chain, sticks to physics: each stick moves the drone the way the player means.
TEST_F(QuadrocopterTest, EachStickFliesTheDroneTheWayItPoints) {
  struct Case {
    const char* name;
    Vec2 left, right;  // yaw, throttle; roll, pitch
    Vec3 direction;    // where the drone must have gone, or (0, 0, 0) to stay
    Vec3 facing;       // where its nose must point afterwards
  };
  // Lift goes with the square of the throttle, so 3% more throttle gives about 6% more lift. In
  // angle mode a stick at 0.3 asks for 18 degrees of tilt, which leaves cos 18 = 0.951 of the lift
  // upright: 1.061 x 0.951 = 1.009, just above the weight.
  const float hover = HoverThrottle() * 1.03f;  // a little extra for the tilt
  const Case cases[] = {
      {"pitch forward", {0, hover}, {0, 0.3f}, {0, 0, 1}, {0, 0, 1}},
      {"pitch back", {0, hover}, {0, -0.3f}, {0, 0, -1}, {0, 0, 1}},
      {"roll right", {0, hover}, {0.3f, 0}, {1, 0, 0}, {0, 0, 1}},
      {"roll left", {0, hover}, {-0.3f, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"yaw right", {0.6f, hover}, {0, 0}, {0, 0, 0}, {1, 0, 0}},
      {"yaw left", {-0.6f, hover}, {0, 0}, {0, 0, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFreeFlight();
    SetSticks(Vec2(c.left.x, StickForThrottle(c.left.y)), c.right);
    Step(60);
    const Vec3 moved = Drone().Object().Position() - StartPoint();
    // Height is left out, as the extra throttle makes the drone climb.
    const Vec3 flat(moved.x, 0, moved.z);
    if (c.direction == Vec3(0, 0, 0)) {
      EXPECT_LT(glm::length(flat), 0.05f) << Text(moved);
    } else {
      // Must come before the normalize below: a vector of zero length has no direction and would
      // give NaN.
      ASSERT_GT(glm::length(flat), 0.2f) << Text(moved);
      // A dot product above 0.95 means within about 18 degrees of the wanted direction.
      EXPECT_GT(glm::dot(glm::normalize(flat), c.direction), 0.95f) << Text(moved);
    }
    const Vec3 forward = Drone().Object().Forward();
    // The nose dips or rises with pitch, so the heading is compared on the flat. Flights without
    // yaw must keep it within about 8 degrees (0.99). A yaw need only end within about 72 degrees
    // of its side (0.3), which the starting heading, at a dot product of 0, does not meet.
    EXPECT_GT(glm::dot(glm::normalize(Vec3(forward.x, 0, forward.z)), glm::normalize(c.facing)),
              c.facing == Vec3(0, 0, 1) ? 0.99f : 0.3f)
        << Text(forward);
  }
}

// A full stick in rate mode (and the yaw stick in any mode) turns the drone at a steady rate of
// about 158 degrees per second at the default sensitivity: the law's 60 per second squared a
// step against the angular drag of 12 per second.
TEST_F(QuadrocopterTest, AFullStickTurnsNear158DegreesPerSecond) {
  PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
  StartFreeFlight();
  PlaceAtRest(StartPoint() + Vec3(0, 20, 0));
  Body().SetUseGravity(false);
  SetSticks(Vec2(1, StickForThrottle(0)), Vec2(0, 0));
  Step(100);  // two seconds of game time: long past the rise to the steady rate
  const float yaw = Body().AngularVelocity().y * platform::math::kRadToDeg;
  EXPECT_NEAR(yaw, 158, 3) << "yaw";
  SetSticks(Vec2(0, StickForThrottle(0)), Vec2(1, 0));
  Step(100);
  const float roll = glm::length(Body().AngularVelocity()) * platform::math::kRadToDeg;
  EXPECT_NEAR(roll, 158, 3) << "roll";
}

// The drone remembers the angles of the last rotation it was asked about (the horizon line and
// the next step's control law read the same pose): every other rotation, even one equal to it
// but for the sign of a zero, gets its own.
TEST_F(QuadrocopterTest, PitchAndRollFollowEveryNewRotation) {
  // The repeated first entry asks twice about one pose; the last returns to it after others, when
  // a remembered answer would be out of date.
  const Quat rotations[] = {math::Euler(10, 0, 20), math::Euler(10, 0, 20), math::Euler(-30, 45, 5),
                            Quat(1, 0, 0, 0),       Quat(1, -0.0f, 0, -0.0f), math::Euler(80, -120, 300),
                            math::Euler(10, 0, 20)};
  for (const Quat& q : rotations) {
    Drone().Object().SetRotation(q);
    // Worked out from the rotation read back, so that any change made in storing it affects both
    // sides alike.
    const Vec2 expected = math::EulerAnglesXZ(Drone().Object().Rotation());
    const Vec2 read = Drone().PitchAndRoll();
    // Compared bit by bit, since == would take 0 and -0 for equal.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0)
        << q.w << " " << q.x << " " << q.y << " " << q.z << ": " << read.x << ", " << read.y;
  }
}

TEST_F(QuadrocopterTest, TheSpeedLimitScalesTheVelocityDownToTenAndAHalfAtTheNextFrame) {
  struct Case {
    Vec3 velocity, limited;
  };
  // The limit is on the length, not on each axis: (6, 8, 0) has length 10 and stays, while (9, 9,
  // 9) has length 15.6 and shrinks to about 6.06 per axis, although no axis exceeds 10.5.
  const Case cases[] = {
      {{0, 0, 12}, {0, 0, 10.5f}},   {{6, 8, 0}, {6, 8, 0}},
      {{0, -20, 0}, {0, -10.5f, 0}}, {{10.5f, 0, 0}, {10.5f, 0, 0}},
      {{9, 9, 9}, Vec3(10.5f / std::sqrt(3.0f))},
  };
  StartFreeFlight();
  // The finish screen freezes the world, so only the frame's speed limit touches the velocity.
  Main().TrackCompleted();
  // With time running, gravity would alter the velocities set below and blur the comparison.
  ASSERT_EQ(Time::Scale(), 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.velocity));
    Body().SetVelocity(c.velocity);
    Frames(1);
    ExpectNear(Body().Velocity(), c.limited, 1e-5f);
  }
  // On the menus too, with the physics running.
  Main().OpenMainMenu();
  Body().SetVelocity(Vec3(0, 0, 12));
  Frames(1);
  ExpectNear(Body().Velocity(), Vec3(0, 0, 10.5f), 1e-5f, "main menu");
}

TEST_F(QuadrocopterTest, GoToPositionPlacesAndStopsTheDroneBeforeRaisingRestartingAndKeepsItsSpin) {
  StartFreeFlight();
  SetSticks(Vec2(0, StickForThrottle(1)), Vec2(0.5f, 0.5f));
  Step(30);
  // A known spin, set after the flight, to compare with once the drone has been placed.
  Body().SetAngularVelocity(Vec3(0, 2, 0));
  const PositionAndRotation target(Vec3(3, 2, -1), math::Euler(0, 45, 0));
  int raised = 0;
  // The checks sit inside the listener because the order is under test: whoever hears the event
  // must already find the drone in place and stopped.
  Drone().Restarting.Join([&] {
    ++raised;
    ExpectNear(Drone().Object().Position(), target.Position(), 1e-6f, "position");
    ExpectSameRotation(Drone().Object().Rotation(), target.Rotation());
    EXPECT_EQ(Body().Velocity(), Vec3(0, 0, 0));
  });
  Drone().GoToPosition(target);
  // Also proves that the listener's checks ran at all.
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(Body().AngularVelocity(), Vec3(0, 2, 0));
}

TEST_F(QuadrocopterTest, AGlideThatStartsAtItsTargetEndsAtOnceWithoutMoving) {
  Frames(90);  // the menu's own glide is over
  const std::size_t idle = platform::RoutineScheduler::Main().Count();
  const Vec3 point(0.1f, -0.2f, 0.9f);
  Drone().MoveOnMainMenu(point, point);
  EXPECT_EQ(Drone().Object().LocalPosition(), point);
  // No frame has passed since the call, so an unchanged count means that no glide routine was left
  // running.
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle);
}

TEST_F(QuadrocopterTest, SwitchingTheDroneCameraSetsItsFieldOfViewEitherWay) {
  for (bool on : {false, true, false}) {
    SCOPED_TRACE(on);
    // A value that neither switch should leave, so the angle checked below must come from the
    // call.
    DroneCamera().SetFieldOfView(30);
    Drone().SetActiveDroneCamera(on);
    EXPECT_EQ(DroneCamera().Object().ShownSelf(), on);
    // The stored angle is the vertical one: 2 x atan(tan 50 x 9 / 16) = 67.67 degrees.
    EXPECT_NEAR(DroneCamera().FieldOfView(), 67.6727f, 1e-3f) << "100 degrees across at 16:9";
  }
}

TEST_F(QuadrocopterTest, GravityActsInAGameAndNotOnTheMenus) {
  EXPECT_FALSE(Body().UseGravity());
  StartFreeFlight();
  EXPECT_TRUE(Body().UseGravity());
  Step(20);
  EXPECT_LT(Body().Velocity().y, -0.3f) << "with the throttle at 0 it falls";
  Main().OpenMainMenu();
  EXPECT_FALSE(Body().UseGravity());
}

TEST_F(QuadrocopterTest, DefaultSettingsGiveTheDefaultSensitivityModeAndCameraTilt) {
  EXPECT_FLOAT_EQ(Drone().SensFactor(), 37.5f);
  EXPECT_EQ(Drone().CurrentFlyMode(), FlyMode::ANG);
  ExpectSameRotation(DroneCamera().Object().LocalRotation(), math::Identity());
  EXPECT_FALSE(DroneCamera().IsOn());
}

class StoredSettingsTest : public QuadrocopterTest {
 protected:
  // Stored before the game is built, so the drone meets these values at its creation. All three
  // differ from the defaults, so a drone that ignored the store would fail.
  void BeforeBuild() override {
    PlayerSettings::SetJoystickSens(0.5f);
    PlayerSettings::SetCameraAngle(-15);
    PlayerSettings::SetCurrentFlyMode(FlyMode::HRZ);
  }
};

TEST_F(StoredSettingsTest, TheDroneStartsWithTheStoredSettingsAndFollowsEveryChange) {
  // The gain is 60 + 45 x sensitivity: 82.5 here, and 105 once the sensitivity is 1.
  EXPECT_FLOAT_EQ(Drone().SensFactor(), 60 + 0.5f * 60 * 0.75f);
  EXPECT_EQ(Drone().CurrentFlyMode(), FlyMode::HRZ);
  ExpectSameRotation(DroneCamera().Object().LocalRotation(), math::Euler(-15, 0, 0));

  PlayerSettings::SetJoystickSens(1);
  EXPECT_FLOAT_EQ(Drone().SensFactor(), 105.0f);
  PlayerSettings::SetCameraAngle(10);
  ExpectSameRotation(DroneCamera().Object().LocalRotation(), math::Euler(10, 0, 0));
  PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
  EXPECT_EQ(Drone().CurrentFlyMode(), FlyMode::ACR);

  // The new gain reaches the law: a full yaw step now adds 105 x 0.02.
  StartFreeFlight();
  Vec3 spin{};
  // Placing the drone at rest inside the step clears any spin from before, so the angular velocity
  // read after the call is what the law added.
  InNextStep([&] {
    PlaceAtRest(Vec3(0, 5, 0));
    Drone().ControlQuad(Vec2(1, 0), Vec2(0, 0));
    spin = Body().AngularVelocity();
  });
  Step(1);
  ExpectNear(spin, Vec3(0, 2.1f, 0), 1e-4f);
}

TEST_F(QuadrocopterTest, ADestroyedDroneLeavesTheSettingsEventsItJoinedAtCreation) {
  // Counts are compared with those before, as other objects may listen too. Had nobody joined,
  // sens - 1 would wrap to a huge number and the check would still fail.
  const std::size_t sens = PlayerSettings::ChangeSens.ListenerCount();
  const std::size_t angle = PlayerSettings::ChangeCameraAngle.ListenerCount();
  GetScene().Destroy(Drone().Object());
  GetScene().FlushDestroys();
  EXPECT_EQ(PlayerSettings::ChangeSens.ListenerCount(), sens - 1);
  EXPECT_EQ(PlayerSettings::ChangeCameraAngle.ListenerCount(), angle - 1);
  PlayerSettings::SetJoystickSens(0.2f);  // reaches no dead drone
}

// Compares whole flights by a hash of the exact end state, so a difference in the last bit of any
// value counts. A flight leaves its wall and its fly mode behind, so a repeat has to go through
// FreshScriptedFlight.
class DeterminismTest : public QuadrocopterTest {
 protected:
  /// A scripted flight in rate mode past a wall; a hash of the drone's state after it.
  std::uint64_t ScriptedFlight(float rollGain) {
    PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
    StartFreeFlight();
    AddWall("Wall", Vec3(2, 1, 3), Vec3(0.3f, 4, 4));
    int step = 0;
    EveryStep([&] {
      // Time comes from the step count, not from a clock, so every run gets the same sticks at the
      // same step.
      const float t = static_cast<float>(step++) * 0.02f;
      // The throttle swings between 0.72 and 0.92, inside the 0 to 1 range.
      SetSticks(Vec2(0.4f * std::sin(t), StickForThrottle(0.82f + 0.1f * std::sin(3 * t))),
                Vec2(rollGain * std::cos(2 * t), 0.3f * std::sin(1.5f * t)));
    });
    Step(600);
    // The callback refers to locals of this function, so it must be removed before they go out of
    // scope.
    EveryStep(nullptr);

    std::uint64_t hash = 1469598103934665603ull;
    // Mixes in a float's bits a byte at a time, lowest first, by XOR and then multiply, so the
    // order of the values matters too. The product wraps at 64 bits, which is well defined for
    // unsigned numbers.
    auto add = [&](float value) {
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= 1099511628211ull;
      }
    };
    const Vec3 position = Drone().Object().Position();
    const Quat rotation = Drone().Object().Rotation();
    const Vec3 velocity = Body().Velocity();
    const Vec3 spin = Body().AngularVelocity();
    // Propeller health is included, so wear from touching the wall counts as part of the state.
    for (float v : {position.x, position.y, position.z, rotation.w, rotation.x, rotation.y, rotation.z, velocity.x,
                    velocity.y, velocity.z, spin.x, spin.y, spin.z, Props().FR(), Props().FL(), Props().BR(),
                    Props().BL()}) {
      add(v);
    }
    moved = glm::length(position - StartPoint());
    return hash;
  }

  /// The same flight on a game built afresh, on an emptied store.
  std::uint64_t FreshScriptedFlight(float rollGain) {
    // The store is emptied before the rebuild, because the new drone reads its settings while it
    // is created.
    platform::Preferences::Current().DeleteAll();
    Rebuild();
    return ScriptedFlight(rollGain);
  }

  // Distance from the start point at the end of the latest flight, set by ScriptedFlight.
  float moved = 0;
};

TEST_F(DeterminismTest, TheSameScriptedFlightEndsInTheSameStateEveryTime) {
  const std::uint64_t first = ScriptedFlight(0.5f);
  // A drone that never left the start could give equal hashes and prove nothing.
  ASSERT_GT(moved, 1.0f) << "the script must actually fly";
  EXPECT_EQ(FreshScriptedFlight(0.5f), first);
  EXPECT_EQ(FreshScriptedFlight(0.5f), first);
  // The hash does see the flight: a slightly different stick gives another state.
  EXPECT_NE(FreshScriptedFlight(0.501f), first);
}

}  // namespace
