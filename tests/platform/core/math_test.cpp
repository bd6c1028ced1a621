#include "platform/core/math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace math = platform::math;
using platform::Vec3;

namespace {

void ExpectAngles(const Vec3& actual, const Vec3& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "axis " << i;
}

TEST(EulerAngles, RoundTripIntoZeroTo360) {
  struct Case {
    Vec3 in, out;
  };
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
  EXPECT_FLOAT_EQ(math::WrapAngle180(180.0f), -180.0f);
  EXPECT_FLOAT_EQ(math::WrapAngle180(179.0f), 179.0f);
}

// The control law and the horizon read x and z alone every step: the same bits as the full
// decomposition, or a flight would change with the reader. Swept over a grid of rotations, with
// the straight up and down cases, angles a hair below zero and rotations that lost some length.
TEST(EulerAngles, XAndZAloneAreExactlyThoseOfTheFullDecomposition) {
  std::vector<platform::Quat> rotations;
  for (float x = -90; x <= 90; x += 7.5f) {
    for (float y = -180; y <= 180; y += 45) {
      for (float z = -180; z <= 180; z += 11.25f) rotations.push_back(math::Euler(x, y, z));
    }
  }
  for (const float tiny : {-1e-6f, -1e-9f, -0.0f, 1e-9f}) {
    rotations.push_back(math::Euler(tiny, 0, tiny));
    rotations.push_back(math::Euler(tiny, 30, -tiny));
  }
  rotations.push_back(math::Euler(90, 20, 30));
  rotations.push_back(math::Euler(-90, 20, 30));
  rotations.push_back(math::Euler(89.99f, 0, 5));
  rotations.push_back(math::Euler(10, 20, 30) * 0.98f);
  rotations.push_back(math::Euler(-40, 120, -170) * 1.02f);
  for (const platform::Quat& q : rotations) {
    const Vec3 all = math::EulerAngles(q);
    const platform::Vec2 xz = math::EulerAnglesXZ(q);
    ASSERT_EQ(xz.x, all.x) << q.w << " " << q.x << " " << q.y << " " << q.z;
    ASSERT_EQ(xz.y, all.z) << q.w << " " << q.x << " " << q.y << " " << q.z;
    ASSERT_GE(xz.x, 0.0f);
    ASSERT_LT(xz.x, 360.0f);
    ASSERT_GE(xz.y, 0.0f);
    ASSERT_LT(xz.y, 360.0f);
  }
}

// Forward, Right and Up leave out the products by the axes' zeros and ones: they must give what
// the general rotation of the axis gives, for unit rotations and for ones that lost some length.
TEST(MathHelpers, TheRotatedAxesAreThoseOfTheGeneralRotation) {
  std::vector<platform::Quat> rotations;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2 - 1;
  };
  for (int i = 0; i < 2000; ++i) {
    const platform::Quat q(next(), next(), next(), next());
    rotations.push_back(i % 2 ? glm::normalize(q) : q);
  }
  rotations.push_back(math::Identity());
  rotations.push_back(math::Euler(90, 0, 0));
  rotations.push_back(math::Euler(0, 180, 0));
  rotations.push_back(platform::Quat(0, 0, 0, 1));
  for (const platform::Quat& q : rotations) {
    const Vec3 forward = q * math::kForward, right = q * math::kRight, up = q * math::kUp;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(math::Forward(q)[i], forward[i]) << q.w << " " << q.x << " " << q.y << " " << q.z;
      ASSERT_EQ(math::Right(q)[i], right[i]) << q.w << " " << q.x << " " << q.y << " " << q.z;
      ASSERT_EQ(math::Up(q)[i], up[i]) << q.w << " " << q.x << " " << q.y << " " << q.z;
    }
  }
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
  EXPECT_NEAR(std::abs(glm::dot(q, composed)), 1.0f, 1e-6f);
}

TEST(MathHelpers, MoveTowardsLandsExactlyAndFieldOfViewConverts) {
  const Vec3 target(-0.32f, -0.55f, 0.8f);
  EXPECT_EQ(math::MoveTowards({-0.3f, -0.55f, 0.8f}, target, 0.1f), target);
  const Vec3 step = math::MoveTowards({-1.5f, -0.5f, 1.2f}, target, 0.5f);
  EXPECT_NEAR(glm::length(step - Vec3(-1.5f, -0.5f, 1.2f)), 0.5f, 1e-6f);
  EXPECT_EQ(math::MoveTowards(target, target, -1.0f), target);
  EXPECT_NEAR(math::VerticalFov(90, 16.0f / 9.0f), 58.72f, 0.01f);
  EXPECT_NEAR(math::VerticalFov(100, 16.0f / 9.0f), 67.67f, 0.01f);
}

}  // namespace
