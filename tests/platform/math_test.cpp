/*
 * Pins down the angle conventions of platform::math, in degrees: the range angles come back in,
 * the direction each axis turns and the order the axes are applied. It also checks the step and
 * field of view helpers.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

namespace math = platform::math;
using platform::Vec3;

namespace {

// Compares without wrapping, so 359.9999 against 0 fails although both mean the same turn.
void ExpectAngles(const Vec3& actual, const Vec3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "axis " << i;
}

TEST(EulerAngles, RoundTripIntoZeroTo360) {
  struct Case {
    Vec3 in, out;
  };
  // Each x lies between -90 and 90, where a rotation has just one such triple; past that, another
  // triple could come back.
  const Case cases[] = {
      {{25, 135, -10}, {25, 135, 350}},  // the drone in front of the menu camera
      {{-10, 0, 0}, {350, 0, 0}},        // an x angle read as 350 means -10
      {{0, 0, 0}, {0, 0, 0}},
      {{10, -90, 30}, {10, 270, 30}},
      {{60, 0, -60}, {60, 0, 300}},
      {{-45, 200, 170}, {315, 200, 170}},
  };
  for (const Case& c : cases) ExpectAngles(math::EulerAngles(math::Euler(c.in)), c.out);
  EXPECT_FLOAT_EQ(math::WrapAngle180(350.0f), -10.0f);
  // The range includes -180 but not 180.
  EXPECT_FLOAT_EQ(math::WrapAngle180(180.0f), -180.0f);
  EXPECT_FLOAT_EQ(math::WrapAngle180(179.0f), 179.0f);
}

TEST(EulerAngles, PositiveAnglesLowerTheNoseTurnRightAndBankLeft) {
  const Vec3 noseDown = math::Forward(math::Euler(30, 0, 0));
  EXPECT_LT(noseDown.y, 0);
  const Vec3 turnedRight = math::Forward(math::Euler(0, 30, 0));
  EXPECT_GT(turnedRight.x, 0);
  const Vec3 rightWing = math::Right(math::Euler(0, 0, 30));
  EXPECT_GT(rightWing.y, 0) << "banking left raises the right wing";
  // Applied z, then x, then y.
  const platform::Quat q = math::Euler(20, 40, 60);
  const platform::Quat composed = math::AngleAxis(40, math::kUp) * math::AngleAxis(20, math::kRight) *
                                  math::AngleAxis(60, math::kForward);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(std::abs(glm::dot(q, composed)), 1.0f, 1e-6f);
}

TEST(MathHelpers, MoveTowardsLandsExactlyAndFieldOfViewConverts) {
  const Vec3 target(-0.32f, -0.55f, 0.8f);
  // Only 0.02 away with a step of 0.1, so the target itself is returned, exactly equal.
  EXPECT_EQ(math::MoveTowards({-0.3f, -0.55f, 0.8f}, target, 0.1f), target);
  const Vec3 step = math::MoveTowards({-1.5f, -0.5f, 1.2f}, target, 0.5f);
  EXPECT_NEAR(glm::length(step - Vec3(-1.5f, -0.5f, 1.2f)), 0.5f, 1e-6f);
  EXPECT_EQ(math::MoveTowards(target, target, -1.0f), target);
  // 2 * atan(tan(45°) * 9 / 16) = 58.72°.
  EXPECT_NEAR(math::VerticalFov(90, 16.0f / 9.0f), 58.72f, 0.01f);
  EXPECT_NEAR(math::VerticalFov(100, 16.0f / 9.0f), 67.67f, 0.01f);
}

}  // namespace
