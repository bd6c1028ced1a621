#include "input/radio_controller_settings.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screen_controller.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/time.h"
#include "support/game_fixture.h"

namespace {

using platform::GameControllers;
using platform::Preferences;
using RCS = RadioControllerSettings;

// One step of the transmitter's 16-bit scale: the values closest to the 0.8 threshold that a
// controller can report lie one step either side of it (0.8 itself falls between two steps).
constexpr float kStep = 1.0f / 32767.0f;
constexpr float kJustBelow = 26213 * kStep;  // 0.79998
constexpr float kJustAbove = 26214 * kStep;  // 0.80001

class RadioMappingTest : public testing::Test {
 protected:
  void SetUp() override {
    Preferences::OpenInMemory();
    RCS::Reset();
  }
  void TearDown() override {
    RCS::Reset();
    GameControllers::Shutdown();
    Preferences::OpenInMemory();
  }

  static void StoreMapping(const char* throttle, const char* yaw, const char* pitch, const char* roll) {
    Preferences& store = Preferences::Current();
    store.SetString("throttleAxle", throttle);
    store.SetString("yawAxle", yaw);
    store.SetString("pitchAxle", pitch);
    store.SetString("rollAxle", roll);
  }
};

TEST_F(RadioMappingTest, WithNothingStoredNoFunctionIsMapped) {
  RCS::Init();
  for (const std::string* name : {&RCS::throttleAxle, &RCS::yawAxle, &RCS::pitchAxle, &RCS::rollAxle}) {
    EXPECT_EQ(*name, "");
  }
  for (std::int32_t factor : {RCS::throttleFactor, RCS::yawFactor, RCS::pitchFactor, RCS::rollFactor}) {
    EXPECT_EQ(factor, 0);
  }
  EXPECT_TRUE(RCS::ExistEmptyAxleValue());
  std::vector<std::string> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back(fmt::format("Axis {}", i));
  EXPECT_EQ(RCS::allAxles, expected);
  RCS::Init();
  EXPECT_EQ(RCS::allAxles, expected) << "a second Init lists the sixteen names once";
}

TEST_F(RadioMappingTest, InitLoadsTheStoredMappingAndOnlyNamesDecideWhetherOneIsMissing) {
  StoreMapping("Axis 3", "Axis 1", "Axis 2", "Axis 16");
  Preferences::Current().SetInt("throttleFactor", -1);
  Preferences::Current().SetInt("rollFactor", 1);
  RCS::Init();
  EXPECT_EQ(RCS::throttleAxle, "Axis 3");
  EXPECT_EQ(RCS::yawAxle, "Axis 1");
  EXPECT_EQ(RCS::pitchAxle, "Axis 2");
  EXPECT_EQ(RCS::rollAxle, "Axis 16");
  EXPECT_EQ(RCS::throttleFactor, -1);
  EXPECT_EQ(RCS::rollFactor, 1);
  EXPECT_EQ(RCS::yawFactor, 0) << "never detected";
  EXPECT_FALSE(RCS::ExistEmptyAxleValue()) << "all four names are there; factors do not count";

  const char* names[] = {"throttleAxle", "yawAxle", "pitchAxle", "rollAxle"};
  for (const char* missing : names) {
    SCOPED_TRACE(missing);
    StoreMapping("Axis 3", "Axis 1", "Axis 2", "Axis 16");
    Preferences::Current().SetString(missing, "");
    RCS::Init();
    EXPECT_TRUE(RCS::ExistEmptyAxleValue());
  }
}

TEST_F(RadioMappingTest, AMappedReadingIsTheAxisTimesTheFactor) {
  if (!GameControllers::Init() || !GameControllers::Names().empty()) GTEST_SKIP() << "no virtual controller";
  ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 4), 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(GameControllers::SetVirtualAxis(i, 0.5f));
  GameControllers::Update();
  StoreMapping("Axis 1", "Axis 2", "Axis 3", "Axis 4");
  Preferences::Current().SetInt("throttleFactor", 1);
  Preferences::Current().SetInt("yawFactor", -1);
  Preferences::Current().SetInt("pitchFactor", 0);
  RCS::Init();
  EXPECT_NEAR(RCS::Throttle(), 0.5f, kStep);
  EXPECT_NEAR(RCS::Yaw(), -0.5f, kStep);
  EXPECT_EQ(RCS::Pitch(), 0.0f) << "factor 0: never detected";
  EXPECT_EQ(RCS::Roll(), 0.0f) << "no stored factor";
}

/// Axis detection in the whole game, on the controller set-up screen (time scale 0), with a
/// virtual transmitter of sixteen axes and frames of 10 ms of real time.
class AxisDetectionTest : public testsupport::GameFixture {
 protected:
  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 16), 0);
  }
  void SetUp() override {
    GameFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Frames(90);  // the main menu's glide is over: the only routines left are the runs
    Screens().SelectInputController();
    ASSERT_EQ(platform::Time::Scale(), 0.0f);
    Clock().SetFrameSeconds(0.01);
    idle = platform::RoutineScheduler::Main().Count();
    RCS::ThrottleIsSelect.Join([this] { events.push_back("throttle " + RCS::throttleAxle); });
    RCS::YawIsSelect.Join([this] { events.push_back("yaw " + RCS::yawAxle); });
  }

  /// Sets an axis ("Axis n" is index n - 1); the game reads it from the next frame.
  static void Axis(int number, float value) { ASSERT_TRUE(GameControllers::SetVirtualAxis(number - 1, value)); }
  /// Sets an axis and lets the game read it at once (before a run begins).
  static void AxisNow(int number, float value) {
    Axis(number, value);
    GameControllers::Update();
  }
  /// Runs frames until an event arrives; the number of frames, or -1.
  int FramesUntilEvent(int limit = 100) {
    const std::size_t before = events.size();
    for (int frames = 1; frames <= limit; ++frames) {
      Frames(1);
      if (events.size() > before) return frames;
    }
    return -1;
  }

  std::vector<std::string> events;
  std::size_t idle = 0;
};

TEST_F(AxisDetectionTest, TheRunScansEveryHundredMillisecondsOfRealTimeWhileTheWorldIsFrozen) {
  const std::uint64_t steps = GetScene().StepCount();
  RCS::SetThrottleAxle();  // collects the candidates and scans once, then waits
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle + 1);
  Frames(25);
  ASSERT_TRUE(events.empty());
  Axis(5, 0.9f);
  // Scans at 0, 100, 200 and 300 ms: the push 250 ms in is seen at the 300 ms scan, not before.
  EXPECT_EQ(FramesUntilEvent(), 5);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 5"));
  EXPECT_EQ(RCS::throttleFactor, 1);
  EXPECT_EQ(Preferences::Current().GetString("throttleAxle"), "Axis 5");
  EXPECT_EQ(Preferences::Current().GetInt("throttleFactor"), 1);

  // The run ends 100 ms after the scan that mapped the axis.
  Frames(9);
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle + 1);
  Frames(1);
  EXPECT_EQ(platform::RoutineScheduler::Main().Count(), idle);
  EXPECT_EQ(GetScene().StepCount(), steps) << "the world stayed frozen all along";
}

TEST_F(AxisDetectionTest, AnAxisOffCentreWhenTheRunBeginsIsNeverTaken) {
  AxisNow(1, 0.3f);
  AxisNow(2, -0.25f);  // a quarter off centre is not within the limit
  RCS::SetThrottleAxle();
  Axis(1, 1);
  Axis(2, -1);
  Frames(100);
  EXPECT_TRUE(events.empty());
  Axis(9, -0.85f);
  EXPECT_GT(FramesUntilEvent(), 0);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 9"));
}

TEST_F(AxisDetectionTest, ACandidateMustPassTheThreshold) {
  RCS::SetThrottleAxle();
  Axis(3, kJustBelow);
  Axis(4, -kJustBelow);
  Frames(50);
  EXPECT_TRUE(events.empty()) << "0.79998 is not beyond 0.8";
  Axis(4, -kJustAbove);
  EXPECT_GT(FramesUntilEvent(), 0);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 4"));
}

TEST_F(AxisDetectionTest, OfTwoAxesPassingInOneScanTheEarlierOneIsTaken) {
  RCS::SetThrottleAxle();
  Axis(12, 1);
  Axis(7, -0.9f);
  Axis(2, 0.95f);
  EXPECT_GT(FramesUntilEvent(), 0);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 2"));
}

TEST_F(AxisDetectionTest, PushingTheStickToItsNegativeEndMakesThatEndPositive) {
  RCS::SetThrottleAxle();
  Axis(6, -0.95f);
  EXPECT_GT(FramesUntilEvent(), 0);
  EXPECT_EQ(RCS::throttleAxle, "Axis 6");
  EXPECT_EQ(RCS::throttleFactor, -1);
  EXPECT_EQ(Preferences::Current().GetInt("throttleFactor"), -1);
  // From now on the pushed end reads +1 and the other end -1.
  AxisNow(6, -1);
  EXPECT_EQ(RCS::Throttle(), 1.0f);
  AxisNow(6, 0.5f);
  EXPECT_NEAR(RCS::Throttle(), -0.5f, kStep);
  // The stored mapping is what the next program run loads.
  RCS::throttleAxle.clear();
  RCS::throttleFactor = 0;
  RCS::Init();
  EXPECT_EQ(RCS::throttleAxle, "Axis 6");
  EXPECT_EQ(RCS::throttleFactor, -1);
}

TEST_F(AxisDetectionTest, TheEventIsRaisedInsideTheScanSoTheNextRunDoesNotTakeTheStickJustDetected) {
  RCS::ThrottleIsSelect.Join([] {
    // The mapping is already in place, in memory and in the store, when listeners run.
    EXPECT_EQ(RCS::throttleAxle, "Axis 1");
    EXPECT_EQ(Preferences::Current().GetString("throttleAxle"), "Axis 1");
    RCS::SetYawAxle();
  });
  RCS::SetThrottleAxle();
  Axis(1, 0.9f);
  ASSERT_GT(FramesUntilEvent(), 0);
  ASSERT_THAT(events, testing::ElementsAre("throttle Axis 1"));

  // Axis 1 was beyond 0.8 when the yaw run began, so it is no candidate of it, whatever it does.
  Axis(1, 0);
  Frames(20);
  Axis(1, -1);
  Frames(30);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 1"));
  Axis(3, 0.9f);
  EXPECT_GT(FramesUntilEvent(), 0);
  EXPECT_THAT(events, testing::ElementsAre("throttle Axis 1", "yaw Axis 3"));
  EXPECT_EQ(RCS::yawFactor, 1);
  EXPECT_EQ(RCS::throttleAxle, "Axis 1") << "the yaw run leaves the throttle's mapping alone";
}

}  // namespace
