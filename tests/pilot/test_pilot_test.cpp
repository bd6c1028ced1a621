#include "pilot/test_pilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "input/radio_controller_settings.h"
#include "pilot/virtual_transmitter.h"
#include "platform/io/game_controllers.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"

using platform::Vec3;
namespace math = platform::math;

namespace {

constexpr float kMass = 0.29f;

TestPilot::DroneState LevelAtRest(const Vec3& position) {
  TestPilot::DroneState drone;
  drone.position = position;
  drone.mass = kMass;
  return drone;
}

TestPilot::GateView GateAt(const Vec3& centre, float heading = 0) {
  TestPilot::GateView gate;
  gate.centre = centre;
  gate.rotation = math::Euler(0, heading, 0);
  gate.width = 3;
  gate.height = 2;
  return gate;
}

TEST(TestPilot, HoversAtTheLiftThatCarriesItsWeight) {
  // Lift is throttle squared x 5: 5 t^2 = m g.
  EXPECT_NEAR(TestPilot::HoverThrottle(kMass), std::sqrt(kMass * 9.81f / 5), 1e-6f);
  EXPECT_NEAR(TestPilot::HoverThrottle(kMass), 0.7543f, 1e-3f);

  // Level, at rest, at the gate's height, straight in front of it: speed up, nothing else.
  const TestPilot pilot;
  const TestPilot::Sticks s = pilot.Steer(LevelAtRest({0, 3, -20}), GateAt({0, 3, 0}));
  EXPECT_NEAR(s.throttle, TestPilot::HoverThrottle(kMass), 1e-4f);
  EXPECT_GT(s.pitch, 0.2f);
  EXPECT_NEAR(s.roll, 0, 1e-4f);
  EXPECT_NEAR(s.yaw, 0, 1e-4f);
}

TEST(TestPilot, SteersTowardTheGateAndHoldsItsHeight) {
  const TestPilot pilot;
  const float hover = TestPilot::HoverThrottle(kMass);
  const struct {
    const char* where;
    Vec3 gate;
    int yaw, roll, throttle;  // expected sign: -1, 0 (about 0), 1; throttle against hover
  } cases[] = {
      {"ahead right", {12, 3, 20}, 1, 1, 0},  {"ahead left", {-12, 3, 20}, -1, -1, 0},
      {"higher", {0, 6, 20}, 0, 0, 1},         {"lower", {0, 1.2f, 20}, 0, 0, -1},
  };
  for (const auto& c : cases) {
    const TestPilot::Sticks s = pilot.Steer(LevelAtRest({0, 3, 0}), GateAt(c.gate));
    auto sign = [](float v) { return std::abs(v) < 1e-3f ? 0 : (v > 0 ? 1 : -1); };
    EXPECT_EQ(sign(s.yaw), c.yaw) << c.where << " yaw " << s.yaw;
    EXPECT_EQ(sign(s.roll), c.roll) << c.where << " roll " << s.roll;
    EXPECT_EQ(sign(s.throttle - hover), c.throttle) << c.where << " throttle " << s.throttle;
    EXPECT_GT(s.pitch, 0) << c.where;
    for (float v : {s.yaw, s.roll, s.pitch}) EXPECT_LE(std::abs(v), 1) << c.where;
    EXPECT_GE(s.throttle, 0);
    EXPECT_LE(s.throttle, 1);
  }
  // Tilted forward, it needs more throttle for the same height.
  TestPilot::DroneState tilted = LevelAtRest({0, 3, -20});
  tilted.rotation = math::Euler(30, 0, 0);
  EXPECT_GT(pilot.Steer(tilted, GateAt({0, 3, 0})).throttle, hover * 1.05f);
  // Too fast just before the gate: it brakes.
  TestPilot::DroneState fast = LevelAtRest({0, 3, -3});
  fast.velocity = {0, 0, 10};
  EXPECT_LT(pilot.Steer(fast, GateAt({0, 3, 0})).pitch, 0);
}

TEST(TestPilot, LinesUpOnTheGatesAxisBeforeGoingThrough) {
  const TestPilot pilot;
  // A gate facing +x at the origin: its axis is the x axis.
  const TestPilot::GateView gate = GateAt({0, 3, 0}, 90);
  // On the axis before the gate: aim further along it, at most a little past the gate.
  Vec3 aim = pilot.AimPoint(LevelAtRest({-10, 3, 0}), gate);
  EXPECT_NEAR(aim.x, -10 + pilot.GetTuning().lookAhead, 1e-4f);
  EXPECT_NEAR(aim.z, 0, 1e-4f);
  aim = pilot.AimPoint(LevelAtRest({-0.2f, 3, 0.5f}), gate);
  EXPECT_NEAR(aim.x, 3, 1e-4f);
  // Beside the opening, close to its plane: back out onto the axis in front of the gate first,
  // never across the plane beside the opening.
  aim = pilot.AimPoint(LevelAtRest({-0.5f, 3, 6}), gate);
  EXPECT_LE(aim.x, -6);
  EXPECT_NEAR(aim.z, 0, 1e-4f);
  // Only forwards counts. From the far side it first goes out beside the frame (the opening is
  // 3 wide, on the z axis), then behind the gate, and from there through it forwards.
  aim = pilot.AimPoint(LevelAtRest({10, 3, 0}), gate);
  EXPECT_NEAR(aim.x, 10, 1e-4f);
  EXPECT_GE(std::abs(aim.z), 2.5f);
  aim = pilot.AimPoint(LevelAtRest({2, 3, 4}), gate);
  EXPECT_LT(aim.x, 0) << "beside the frame: on to the back";
  EXPECT_GE(aim.z, 2.5f) << "on the side it is on";
  aim = pilot.AimPoint(LevelAtRest({-3, 3, 4}), gate);
  EXPECT_LE(aim.x, -4) << "behind, off the axis: onto the axis in front of the opening";
  // Where it will be is past the plane just before every pass; where it is decides the side.
  const TestPilot::DroneState now = LevelAtRest({-0.3f, 3, 0});
  aim = pilot.AimPoint(LevelAtRest({0.5f, 3, 0}), gate, &now);
  EXPECT_NEAR(aim.x, 3, 1e-4f);
  EXPECT_NEAR(aim.z, 0, 1e-4f);
  // A low gate is approached no lower than one unit above the ground.
  EXPECT_GE(pilot.AimPoint(LevelAtRest({-10, 3, 0}), GateAt({0, 0.6f, 0}, 90)).y, 1.0f);
}

class VirtualTransmitterTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::Preferences::OpenInMemory();
    ASSERT_TRUE(platform::GameControllers::Init());
    if (!platform::GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
  }
  void TearDown() override {
    RadioControllerSettings::Reset();
    platform::GameControllers::Shutdown();
  }
};

TEST_F(VirtualTransmitterTest, TheGameReadsBackTheSticksThroughTheStoredMapping) {
  VirtualTransmitter::Mapping mapping;
  mapping.throttleAxis = 5;
  mapping.yawAxis = 0;
  mapping.pitchAxis = 9;
  mapping.rollAxis = 2;
  mapping.throttleFactor = -1;
  mapping.pitchFactor = -1;
  VirtualTransmitter transmitter(mapping);
  transmitter.StoreMapping();
  EXPECT_EQ(platform::Preferences::Current().GetString("throttleAxle"), "Axis 6");
  EXPECT_EQ(platform::Preferences::Current().GetInt("pitchFactor"), -1);
  RadioControllerSettings::Init();
  ASSERT_TRUE(transmitter.Attach());
  platform::GameControllers::Update();
  // At rest the throttle is down.
  EXPECT_NEAR(RadioControllerSettings::Throttle(), -1, 1e-4f);

  const TestPilot::Sticks sticks{0.3f, 0.75f, -0.6f, 0.45f};
  ASSERT_TRUE(transmitter.Send(sticks));
  platform::GameControllers::Update();
  constexpr float kStep = 2.0f / 32767;
  EXPECT_NEAR(RadioControllerSettings::Yaw(), sticks.yaw, kStep);
  EXPECT_NEAR(RadioControllerSettings::Roll(), sticks.roll, kStep);
  EXPECT_NEAR(RadioControllerSettings::Pitch(), sticks.pitch, kStep);
  // The input router reads the throttle as (value + 1) / 2.
  EXPECT_NEAR((RadioControllerSettings::Throttle() + 1) / 2, sticks.throttle, kStep);
  // The raw axes carry the signs of the mapping.
  EXPECT_NEAR(platform::GameControllers::Axis("Axis 10"), -sticks.pitch, kStep);
}

// A transmitter calibrated before (another controller's name and GUID in the store), or a mapping
// that names no axis: the test pilot's own transmitter is read all the same.
TEST_F(VirtualTransmitterTest, ItsOwnTransmitterIsReadWhateverTheStoreNamedBefore) {
  platform::Preferences& store = platform::Preferences::Current();
  store.SetString("radioGuid", "03000000de2800000000000000000000");
  store.SetString("radioName", "Somebody's old transmitter");
  VirtualTransmitter transmitter;
  ASSERT_TRUE(transmitter.Attach("Autopilot transmitter"));
  transmitter.StoreMapping();
  EXPECT_EQ(store.GetString("radioName"), "Autopilot transmitter");
  RadioControllerSettings::Init();
  platform::GameControllers::Update();
  TestPilot::Sticks sticks;
  sticks.throttle = 0.5f;
  sticks.yaw = 0.8f;
  ASSERT_TRUE(transmitter.Send(sticks));
  platform::GameControllers::Update();
  EXPECT_NEAR(RadioControllerSettings::Yaw(), 0.8f, 2.0f / 32767);
}

TEST_F(VirtualTransmitterTest, AStoredMappingNoSetUpCouldMakeReadsAsNone) {
  platform::Preferences& store = platform::Preferences::Current();
  store.SetString("throttleAxle", "Axis 17");
  store.SetString("yawAxle", "Axis 2");
  store.SetInt("yawFactor", 1000000);
  platform::LogCapture log;
  RadioControllerSettings::Init();
  EXPECT_EQ(RadioControllerSettings::throttleAxle, "");
  EXPECT_EQ(RadioControllerSettings::yawAxle, "Axis 2");
  EXPECT_EQ(RadioControllerSettings::yawFactor, 0);
  EXPECT_TRUE(RadioControllerSettings::ExistEmptyAxleValue()) << "the set-up is asked for again";
  int warnings = 0;
  for (const platform::LogLine& line : log.Lines()) warnings += line.level >= platform::LogLevel::Warning;
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(store.GetString("throttleAxle"), "Axis 17") << "the store is left as it is";
}

}  // namespace
