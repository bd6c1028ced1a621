#include "flight/rotate_prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/scene.h"
#include "platform/time.h"

namespace {

using platform::FixedFrameClock;
using platform::Scene;

float TurnedDegrees(const platform::Quat& rotation) {
  return 2 * std::acos(std::min(1.0f, std::abs(rotation.w))) * platform::math::kRadToDeg;
}

TEST(RotateProp, TurnsByThirtyTimesItsStartFramesTimeInEveryFrameWhateverComesLater) {
  auto clock = std::make_unique<FixedFrameClock>(1.0 / 60.0);
  FixedFrameClock& frames = *clock;
  Scene scene(std::move(clock));
  RotateProp& prop = scene.Create("Model").Add<RotateProp>();
  scene.RunFrame();  // starts and turns once
  EXPECT_NEAR(TurnedDegrees(prop.Delta()), 0.5f, 1e-3f);
  EXPECT_NEAR(TurnedDegrees(prop.Object().Rotation()), 0.5f, 1e-3f);

  frames.SetFrameSeconds(0.1);  // later frame times do not change the step
  platform::Time::SetScale(0);  // nor does a frozen world
  scene.RunFrames(9);
  EXPECT_NEAR(TurnedDegrees(prop.Object().Rotation()), 5.0f, 1e-2f);
  // About the model's own up axis.
  const platform::Vec3 up = prop.Object().Up();
  EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

TEST(RotateProp, AModelThatStartsInAFrozenFrameNeverTurns) {
  Scene scene(std::make_unique<FixedFrameClock>(1.0 / 60.0));
  platform::Time::SetScale(0);
  RotateProp& prop = scene.Create("Model").Add<RotateProp>();
  scene.RunFrame();
  platform::Time::SetScale(1);
  scene.RunFrames(30);
  EXPECT_EQ(TurnedDegrees(prop.Object().Rotation()), 0.0f);
}

}  // namespace
