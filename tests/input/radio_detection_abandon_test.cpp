/*
 * Checks that a search for a radio axis can be given up without side effects and without
 * disturbing other searches. Each test starts runs through the static settings class, moves an
 * axis of the virtual controller and runs scene frames to resume the routines. It then reads the
 * mapping, the preferences and the state of the runs. Settings, scheduler and controllers outlive
 * a test, so the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "input/radio_controller_settings.h"
#include "platform/scene/frame_clock.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"

namespace {

using platform::GameControllers;
using platform::Preferences;
using RCS = RadioControllerSettings;

// Detection runs on a virtual transmitter, resumed by a bare scene's frames.
class DetectionAbandon : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GameControllers::Init());
    // The checks expect axis names of the virtual transmitter, which a real device could upset.
    // TearDown still runs after a skip.
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    ASSERT_GE(GameControllers::AttachVirtual("Radio", 16), 0);
    GameControllers::Update();
    Preferences::OpenInMemory();
    RCS::Reset();
    RCS::Init();
  }
  void TearDown() override {
    // A test may end with runs still waiting, so they are stopped before the settings and
    // controllers they use go away.
    platform::RoutineScheduler::Main().StopAll();
    RCS::Reset();
    GameControllers::Shutdown();
  }
  // Axis numbers count from 1 as in the mapped names, the device's indices from 0: Push(2, -0.9f)
  // moves index 1, which is mapped as "Axis 2".
  void Push(int axisNumber, float value) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(axisNumber - 1, value));
    GameControllers::Update();
  }
  void RunSeconds(double seconds) {
    // Adding 0.5 rounds to the nearest frame: 0.12 s is 7.2 frames and runs 7.
    const int frames = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) {
      GameControllers::Update();
      scene.RunFrame();
    }
  }

  platform::Scene scene{std::make_unique<platform::FixedFrameClock>(1.0 / 60)};
};

TEST_F(DetectionAbandon, AnAbandonedRunEndsWithoutMappingStoringOrRaising) {
  int raised = 0;
  RCS::YawIsSelect.Join([&] { ++raised; });
  // Counted before the run starts, so the last check can show that its routine has left the
  // scheduler and is not merely ignored.
  const std::size_t routines = platform::RoutineScheduler::Main().Count();
  const RCS::DetectionRun run = RCS::SetYawAxle();
  EXPECT_NE(run, 0u);
  EXPECT_TRUE(RCS::DetectionRunning(run));

  RCS::AbandonDetection(run);
  EXPECT_FALSE(RCS::DetectionRunning(run));
  Push(1, 1);
  RunSeconds(0.5);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(RCS::yawAxle, "");
  EXPECT_EQ(RCS::yawFactor, 0);
  EXPECT_FALSE(Preferences::Current().HasKey("yawAxle"));
  EXPECT_FALSE(Preferences::Current().HasKey("yawFactor"));
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), routines) << "the run has ended";
}

TEST_F(DetectionAbandon, OtherRunsGoOnAsBefore) {
  const RCS::DetectionRun throttle = RCS::SetThrottleAxle();
  const RCS::DetectionRun yaw = RCS::SetYawAxle();
  EXPECT_NE(throttle, yaw);
  RCS::AbandonDetection(throttle);
  // The factor keeps only the direction: -0.9 is stored as -1.
  Push(2, -0.9f);
  // Seven frames are enough to map the axis but leave the run alive; the 12 frames that follow see
  // it end.
  RunSeconds(0.12);
  EXPECT_EQ(RCS::yawAxle, "Axis 2");
  EXPECT_EQ(RCS::yawFactor, -1);
  EXPECT_EQ(RCS::throttleAxle, "");
  EXPECT_TRUE(RCS::DetectionRunning(yaw)) << "a run lasts one poll past its mapping";
  RunSeconds(0.2);
  EXPECT_FALSE(RCS::DetectionRunning(yaw));
}

TEST_F(DetectionAbandon, AbandoningAnEndedRunNothingOrTwiceIsHarmless) {
  const RCS::DetectionRun first = RCS::SetPitchAxle();
  Push(3, 1);
  RunSeconds(0.3);
  ASSERT_FALSE(RCS::DetectionRunning(first));
  ASSERT_EQ(RCS::pitchAxle, "Axis 3");
  Push(3, 0);

  const RCS::DetectionRun second = RCS::SetRollAxle();
  // An old id must not reach the newer run, and 0 stands for no run.
  RCS::AbandonDetection(first);
  RCS::AbandonDetection(0);
  EXPECT_TRUE(RCS::DetectionRunning(second));
  RCS::AbandonDetection(second);
  RCS::AbandonDetection(second);
  EXPECT_FALSE(RCS::DetectionRunning(second));
  EXPECT_EQ(RCS::pitchAxle, "Axis 3");
}

TEST_F(DetectionAbandon, ResetAbandonsEveryRun) {
  const RCS::DetectionRun throttle = RCS::SetThrottleAxle();
  const RCS::DetectionRun roll = RCS::SetRollAxle();
  RCS::Reset();
  RCS::Init();
  EXPECT_FALSE(RCS::DetectionRunning(throttle));
  EXPECT_FALSE(RCS::DetectionRunning(roll));
  Push(4, 1);
  RunSeconds(0.3);
  EXPECT_EQ(RCS::throttleAxle, "");
  EXPECT_EQ(RCS::rollAxle, "");
}

// A calibration holds what its runs find until it is completed with all four functions; a run
// of a calibration closed without completing maps nothing, even when nobody abandoned it.
TEST_F(DetectionAbandon, ACalibrationKeepsWhatItFindsUntilItCompletes) {
  int raised = 0;
  RCS::ThrottleIsSelect.Join([&] { ++raised; });
  RCS::BeginCalibration();
  RCS::SetThrottleAxle();
  Push(5, -1);
  RunSeconds(0.2);
  EXPECT_EQ(raised, 1) << "the event comes as ever";
  EXPECT_EQ(RCS::CurrentCalibration().throttle.axle, "Axis 5");
  EXPECT_EQ(RCS::CurrentCalibration().throttle.factor, -1);
  EXPECT_EQ(RCS::CurrentCalibration().controller.name, "Radio");
  EXPECT_EQ(RCS::throttleAxle, "") << "not mapped yet";
  EXPECT_FALSE(Preferences::Current().HasKey("throttleAxle"));
  EXPECT_FALSE(RCS::CompleteCalibration()) << "three functions are missing";
  EXPECT_EQ(RCS::throttleAxle, "");

  RCS::SetYawAxle();
  // The yaw run is not abandoned here, so the frames below can still resume it after its
  // calibration is gone.
  RCS::DiscardCalibration();
  Push(6, 1);
  RunSeconds(0.3);
  EXPECT_EQ(RCS::CurrentCalibration().yaw.axle, "");
  EXPECT_EQ(RCS::yawAxle, "");
  EXPECT_FALSE(Preferences::Current().HasKey("yawAxle"));
}

}  // namespace
