#include "flight/rotate_prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/scene/scene.h"
#include "platform/scene/time.h"

namespace {

using platform::FixedFrameClock;
using platform::Scene;

// From the vector part as well as w: the arc cosine of a w near 1 is off by hundredths of a
// degree for a change of w in its last bit.
float TurnedDegrees(const platform::Quat& rotation) {
  const float sine = glm::length(platform::Vec3(rotation.x, rotation.y, rotation.z));
  return 2 * std::atan2(sine, std::abs(rotation.w)) * platform::math::kRadToDeg;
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

// The parent chain tilts and turns between frames, as the drone carries its propellers: each
// frame the model's world rotation becomes the one it had just before the frame, followed by
// delta, so its own up axis stays where the parent puts it.
TEST(RotateProp, EachFrameFollowsTheWorldRotationByDeltaUnderAMovingParent) {
  Scene scene(std::make_unique<FixedFrameClock>(1.0 / 60.0));
  platform::SceneObject& drone = scene.Create("Drone");
  platform::SceneObject& volume = drone.AddChild("Volume");
  volume.SetLocalPosition({0.1f, 0.02f, 0.1f});
  volume.SetLocalRotation(platform::math::Euler(0, 45, 0));
  RotateProp& prop = volume.AddChild("Model").Add<RotateProp>();
  platform::SceneObject& model = prop.Object();
  model.SetLocalRotation(platform::math::Euler(0, 10, 0));
  scene.RunFrame();  // starts: delta is fixed from this frame

  for (int frame = 0; frame < 120; ++frame) {
    const float f = static_cast<float>(frame);
    drone.SetPosition({f * 0.1f, 2, -f * 0.05f});
    drone.SetRotation(platform::math::Euler(20 * std::sin(f * 0.1f), f * 3, 35 * std::cos(f * 0.07f)));
    const platform::Quat before = model.Rotation();
    scene.RunFrame();
    const platform::Quat expected = before * prop.Delta();
    const float apart = TurnedDegrees(glm::inverse(expected) * model.Rotation());
    ASSERT_LT(apart, 0.001f) << "frame " << frame;
    const platform::Vec3 up = model.Up();
    const platform::Vec3 parentUp = volume.Up();
    ASSERT_NEAR(glm::dot(up, parentUp), 1.0f, 1e-5f) << "frame " << frame;
  }
}

// A propeller spins for as long as the game runs: hours of small turns must not shrink the
// model (a quaternion that loses length draws it smaller).
TEST(RotateProp, HoursOfSpinKeepTheRotationWhole) {
  Scene scene(std::make_unique<FixedFrameClock>(1.0 / 60.0));
  RotateProp& prop = scene.Create("Model").Add<RotateProp>();
  scene.RunFrames(300000);  // well over an hour at 60 frames a second
  EXPECT_NEAR(glm::length(prop.Object().LocalRotation()), 1.0f, 1e-5f);
  // And it still turns by 0.5 degrees a frame: 150000 degrees are 416 turns and 240 degrees,
  // which is 120 degrees the other way.
  const float turned = TurnedDegrees(prop.Object().LocalRotation());
  EXPECT_NEAR(turned, 120.0f, 5.0f);
}

}  // namespace
