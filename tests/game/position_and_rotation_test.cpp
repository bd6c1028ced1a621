/*
 * Checks that a stored pose is a plain snapshot: the fixed menu pose reads the same each time, and
 * one taken from a scene object keeps its world values after that object and its parent move.
 */
#include "game/position_and_rotation.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/scene/scene.h"

namespace {

using platform::Vec3;
namespace math = platform::math;

TEST(PositionAndRotation, TheMainMenuPoseIsTheSameOnEveryRead) {
  const PositionAndRotation first = PositionAndRotation::MainMenuPosition();
  const PositionAndRotation second = PositionAndRotation::MainMenuPosition();
  EXPECT_EQ(first.Position(), Vec3(-0.32f, -0.55f, 0.8f));
  EXPECT_EQ(first.Position(), second.Position());
  EXPECT_EQ(first.Rotation(), second.Rotation());
  // Euler (25, 135, -10), applied z, then x, then y.
  const platform::Quat expected =
      math::AngleAxis(135, math::kUp) * math::AngleAxis(25, math::kRight) * math::AngleAxis(-10, math::kForward);
  // A quaternion and its negation are the same turn, so the dot product may be 1 or -1 and its
  // absolute value is compared.
  EXPECT_NEAR(std::abs(glm::dot(first.Rotation(), expected)), 1.0f, 1e-6f);
}

TEST(PositionAndRotation, FromAnObjectItKeepsTheWorldPoseOfThatMoment) {
  platform::Scene scene(std::make_unique<platform::FixedFrameClock>());
  platform::SceneObject& parent = scene.Create("parent");
  parent.SetLocalPosition(Vec3(10, 0, 0));
  parent.SetLocalEulerAngles(Vec3(0, 90, 0));
  platform::SceneObject& child = parent.AddChild("child");
  child.SetLocalPosition(Vec3(0, 0, 2));

  const PositionAndRotation pose(child);
  child.SetLocalPosition(Vec3(5, 5, 5));
  parent.SetLocalPosition(Vec3(-1, -1, -1));

  // Turning 90 degrees about y carries the child's local +z onto world +x, so (10, 0, 0) plus 2
  // along x gives 12; the later moves must not show here.
  EXPECT_NEAR(glm::length(pose.Position() - Vec3(12, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(pose.Rotation(), math::Euler(0, 90, 0))), 1.0f, 1e-6f);
}

}  // namespace
