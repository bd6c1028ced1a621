/*
 * Checks planes built from a normal and a point, and rays cast against them. Signed distance is
 * positive on the side the normal faces, while a raycast may hit from either side. Wherever a hit
 * is expected, the distance it returns goes back through GetPoint, and the point found must lie on
 * the plane.
 */
#include "platform/core/plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

TEST(Plane, ThroughAPointNormalizesAndMeasuresSignedDistance) {
  const Plane plane = Plane::Through({0, 0, -4}, {1, 2, 3});  // z = 3, facing -z
  EXPECT_NEAR(glm::length(plane.normal), 1.0f, 1e-6f);
  EXPECT_NEAR(plane.SignedDistance({1, 2, 3}), 0.0f, 1e-6f);
  // The normal becomes (0, 0, -1), so only z counts: 3 - 1 = 2 in front, and below 3 - 7 = -4
  // behind.
  EXPECT_NEAR(plane.SignedDistance({9, -9, 1}), 2.0f, 1e-6f);
  EXPECT_NEAR(plane.SignedDistance({0, 0, 7}), -4.0f, 1e-6f);
}

TEST(Plane, RaycastHitsInFrontFromEitherSideAndMissesParallelOrBehind) {
  // Makes the slanted directions unit length, so `enter` is a true distance: falling 2 units at
  // this slope takes 2 / sqrt(0.5) = 2 * sqrt(2).
  const float diagonal = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Plane plane;
    Ray ray;
    bool hits;
    float enter;
  };
  const Plane ground = Plane::Through({0, 2, 0}, {0, 0, 0});
  const Case cases[] = {
      {"straight down", ground, {{0, 5, 0}, {0, -1, 0}}, true, 5},
      {"up from below", ground, {{1, -3, 2}, {0, 1, 0}}, true, 3},
      {"slanting", ground, {{0, 2, 0}, {diagonal, -diagonal, 0}}, true, 2 * std::sqrt(2.0f)},
      {"from a point on the plane", ground, {{4, 0, 4}, {0, -diagonal, diagonal}}, true, 0},
      {"tilted, offset plane", Plane::Through({1, 1, 0}, {3, 0, 0}), {{0, 0, 0}, {1, 0, 0}}, true, 3},
      {"parallel above", ground, {{0, 1, 0}, {1, 0, 0}}, false, 0},
      {"parallel within", ground, {{0, 0, 0}, {0, 0, 1}}, false, 0},
      {"pointing away", ground, {{0, 5, 0}, {0, 1, 0}}, false, 0},
      {"pointing away from below", ground, {{0, -1, 0}, {0, -diagonal, diagonal}}, false, 0},
  };
  for (const Case& c : cases) {
    // A value no case expects, so the comparison below also shows that a miss sets `enter` to 0
    // instead of leaving it untouched.
    float enter = -123;
    EXPECT_EQ(c.plane.Raycast(c.ray, enter), c.hits) << c.what;
    EXPECT_NEAR(enter, c.enter, 1e-5f) << c.what;
    if (c.hits) {
      EXPECT_NEAR(c.plane.SignedDistance(c.ray.GetPoint(enter)), 0.0f, 1e-5f) << c.what;
    }
  }
}

TEST(Ray, GetPointWalksAlongTheDirection) {
  // The direction has length 1, so 5 steps add (0, 3, 4) and -5 steps take the same away.
  const Ray ray{{1, 2, 3}, {0, 0.6f, 0.8f}};
  EXPECT_EQ(ray.GetPoint(0), Vec3(1, 2, 3));
  EXPECT_NEAR(glm::length(ray.GetPoint(5) - Vec3(1, 5, 7)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::length(ray.GetPoint(-5) - Vec3(1, -1, -1)), 0.0f, 1e-6f);
}

}  // namespace
}  // namespace platform
