#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "pilot/human_hands.h"
#include "pilot/test_pilot.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "support/game_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

using Health = std::array<float, 4>;  // fr, fl, br, bl
constexpr Health kIntact{1, 1, 1, 1};

/// How the drone meets the ground and obstacles, on the real physics: it stands and lands on its
/// frame and feet, and its propellers reach past the frame sideways.
class DroneShapeTest : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The lowest each propeller has been: a broken one is repaired by the restart that follows.
    Props().HealthUpdate.Join([this](float fr, float fl, float br, float bl) {
      const Health now{fr, fl, br, bl};
      for (std::size_t i = 0; i < now.size(); ++i) worst[i] = std::min(worst[i], now[i]);
    });
    StartFreeFlight();
  }

  /// Starts a new game (repairs, drops the drone at the start marker) and forgets the worst.
  void Restart() {
    StartFreeFlight();
    worst = kIntact;
  }

  Health Now() { return {Props().FR(), Props().FL(), Props().BR(), Props().BL()}; }
  float Height() { return Drone().Object().Position().y; }
  float Hover() { return TestPilot::HoverThrottle(Body().Mass()); }

  void Throttle(float throttle) { SetSticks(Vec2(0, StickForThrottle(throttle))); }

  /// Dropped at the start marker with the throttle down, it comes to rest on the ground.
  void SettleOnTheGround() {
    Throttle(0);
    RealSeconds(1.5);
    ASSERT_LT(glm::length(Body().Velocity()), 0.02f);
    ASSERT_LT(Height(), StartPoint().y - 0.5f);
  }

  Health worst = kIntact;
};

TEST_F(DroneShapeTest, DroppedAtTheStartMarkerItSettlesLevelOnTheGroundUnharmed) {
  SettleOnTheGround();
  EXPECT_EQ(worst, kIntact);
  EXPECT_GT(math::Up(Drone().Object().Rotation()).y, 0.999f) << "level";
}

TEST_F(DroneShapeTest, ThrottlingUpOnTheGroundAtAPersonsPaceCostsNothing) {
  struct Case {
    const char* name;
    float fullTravelSeconds;  // of the thumb (or key) raising the throttle
  };
  const Case cases[] = {
      {"a thumb's pace", 0.25f},
      {"the keyboard's rate", 1.25f},
      {"slowly", 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SettleOnTheGround();
    const float ground = Height();
    HumanHands hands(HumanHands::Settings{0.15f, c.fullTravelSeconds});
    TestPilot::Sticks climb;
    climb.throttle = 0.9f;
    int frames = 0;
    for (; frames < 600 && Height() < ground + 0.5f; ++frames) {
      Throttle(hands.Move(climb, static_cast<float>(kFrameSeconds)).throttle);
      Frames(1);
    }
    EXPECT_GE(Height(), ground + 0.5f) << "lifted off";
    EXPECT_EQ(worst, kIntact);
  }
}

TEST_F(DroneShapeTest, RevvingWhileStandingOnTheGroundCostsNothing) {
  SettleOnTheGround();
  for (float throttle : {0.3f, 0.5f, 0.7f}) {
    Throttle(throttle);  // too little to lift off
    RealSeconds(1);
    EXPECT_EQ(worst, kIntact) << "throttle " << throttle;
  }
}

TEST_F(DroneShapeTest, ALevelLandingAtANormalDescentCostsNothing) {
  struct Case {
    const char* name;
    float descent;  // units per second at touch-down
    float tilt;     // degrees of pitch
    float throttle;  // held through the touch-down; as a share of the hover throttle
  };
  const Case cases[] = {
      {"gently, at hover throttle", 0.5f, 0, 1},
      {"at a normal rate", 1.0f, 0, 1},
      {"briskly, throttle eased", 2.0f, 0, 0.8f},
      {"a little nose down", 1.0f, 5, 1},
      {"a little banked", 1.0f, -8, 1},
      {"steeply nose down", 1.0f, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    PlaceAtRest(StartPoint() - Vec3(0, 0.5f, 0), math::Euler(c.tilt > 0 ? c.tilt : 0, 0, c.tilt < 0 ? -c.tilt : 0));
    Body().SetVelocity(Vec3(0, -c.descent, 0));
    // Angle mode holds the tilt it is given: the stick asks for it.
    const float stick = c.tilt / Quadrocopter::maxAngle;
    SetSticks(Vec2(0, StickForThrottle(c.throttle * Hover())), Vec2(c.tilt < 0 ? stick : 0, c.tilt > 0 ? stick : 0));
    RealSeconds(1.5);
    EXPECT_LT(Height(), StartPoint().y - 0.5f) << "down on the ground";
    EXPECT_EQ(worst, kIntact);
  }
}

TEST_F(DroneShapeTest, FlyingSidewaysIntoAWallOrAPostWearsAPropellerBeforeTheFrameTouches) {
  struct Case {
    const char* name;
    Vec3 direction;  // of flight, in the drone's own (unrotated) axes
    bool post;       // an upright capsule like a tree trunk; else a wall across the way
  };
  const Case cases[] = {
      {"a wall to the right", {1, 0, 0}, false},
      {"a wall ahead", {0, 0, 1}, false},
      {"a wall behind, reversing", {0, 0, -1}, false},
      {"a post ahead and to the left", glm::normalize(Vec3(-1, 0, 1)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const Vec3 from = StartPoint() + Vec3(0, 2, 0);
    PlaceAtRest(from);
    // The obstacle's near face 2 units from the drone's centre.
    platform::SceneObject& obstacle = GetScene().Create("Obstacle");
    if (c.post) {
      obstacle.SetPosition(from + c.direction * 2.15f);
      obstacle.Add<platform::CapsuleCollider>(0.15f, 6.0f);
    } else {
      const Vec3 across = glm::abs(c.direction.x) > 0 ? Vec3(0.2f, 6, 6) : Vec3(6, 6, 0.2f);
      obstacle.SetPosition(from + c.direction * 2.1f);
      obstacle.Add<platform::BoxCollider>(across);
    }
    Throttle(Hover());
    float frameGap = -1;  // the frame's distance to the obstacle when a propeller first wore
    for (int step = 0; step < 200 && frameGap < 0; ++step) {
      Body().SetVelocity(c.direction * 1.5f);
      Step(1);
      if (worst != kIntact) {
        // The frame is 0.528 across; its near side along the way of flight.
        const Vec3 travelled = Drone().Object().Position() - from;
        const float frameReach = c.post ? 0.264f * (std::abs(c.direction.x) + std::abs(c.direction.z)) : 0.264f;
        frameGap = 2.0f - glm::dot(travelled, c.direction) - frameReach;
      }
    }
    EXPECT_GT(frameGap, 0.02f) << "a propeller wore while the frame was still clear";
    EXPECT_NE(worst, kIntact);
    GetScene().Destroy(obstacle);
    GetScene().FlushDestroys();
  }
}

}  // namespace
