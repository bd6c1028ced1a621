#include "platform/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/core/screen.h"

namespace platform {
namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// Where the camera stands: an optional parent pose, then the camera's own local pose.
struct Pose {
  const char* name;
  Vec3 parentPosition, parentEuler;
  Vec3 position, euler;
};
const Pose kPoses[] = {
    {"AtTheOrigin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {"TurnedAndMoved", {0, 0, 0}, {0, 0, 0}, {4, -2, 7}, {20, 135, -10}},
    {"UnderATurnedParent", {-3, 1, 2}, {0, -40, 15}, {1, 2, 3}, {20, 135, -10}},
};

class CameraTest : public testing::Test {
 protected:
  void SetUp() override { camera.SetPixelSize(kWidth, kHeight); }

  void Place(const Pose& pose) {
    parent.SetLocalPosition(pose.parentPosition);
    parent.SetLocalEulerAngles(pose.parentEuler);
    object.SetLocalPosition(pose.position);
    object.SetLocalEulerAngles(pose.euler);
  }
  // A point given in the camera's own axes (x right, y up, z along the view), in world space.
  // Goes through the object's world matrix, not through anything the camera computes.
  Vec3 InView(float x, float y, float z) const { return object.TransformPoint({x, y, z}); }

  // Half the view's extent at depth 1, across and up.
  float TanHalfWidth() const { return TanHalfHeight() * camera.Aspect(); }
  float TanHalfHeight() const { return std::tan(camera.FieldOfView() * math::kDegToRad / 2); }

  Scene scene{std::make_unique<FixedFrameClock>()};
  SceneObject& parent = scene.Create("rig");
  SceneObject& object = scene.Create("camera", &parent);
  Camera& camera = object.Add<Camera>();
};

void ExpectScreenPoint(const Vec3& actual, const Vec3& expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, 0.05f) << where;
  EXPECT_NEAR(actual.y, expected.y, 0.05f) << where;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f * std::max(1.0f, std::abs(expected.z))) << where;
}

TEST_F(CameraTest, DefaultsAndPixelSizeFollowTheScreenUnlessSet) {
  const int savedWidth = Screen::Width(), savedHeight = Screen::Height();
  Camera& fresh = scene.Create("fresh").Add<Camera>();
  EXPECT_EQ(fresh.FieldOfView(), 60.0f);
  EXPECT_EQ(fresh.NearClip(), 0.1f);
  EXPECT_EQ(fresh.FarClip(), 1000.0f);

  Screen::SetSize(1024, 768);
  EXPECT_EQ(fresh.PixelWidth(), 1024);
  EXPECT_EQ(fresh.PixelHeight(), 768);
  EXPECT_FLOAT_EQ(fresh.Aspect(), 4.0f / 3.0f);
  // The projection uses that aspect: the right edge of the view lands on the screen's last column.
  const float tanH = std::tan(30 * math::kDegToRad) * 4.0f / 3.0f;
  EXPECT_NEAR(fresh.WorldToScreenPoint({tanH * 10, 0, 10}).x, 1024.0f, 0.05f);

  fresh.SetPixelSize(320, 200);
  Screen::SetSize(savedWidth, savedHeight);
  EXPECT_EQ(fresh.PixelWidth(), 320);
  EXPECT_FLOAT_EQ(fresh.Aspect(), 1.6f);
  fresh.SetPixelSize(0, -4);  // no surface is smaller than a pixel
  EXPECT_EQ(fresh.PixelWidth(), 1);
  EXPECT_EQ(fresh.PixelHeight(), 1);
}

TEST_F(CameraTest, PointsProjectToTheirPixelsAndDistance) {
  struct Case {
    const char* what;
    float x, y, z;  // in view, as multiples of the half extent at depth z (0: centre, 1: edge)
    Vec3 expected;
  };
  const Case cases[] = {
      {"straight ahead", 0, 0, 7, {kWidth / 2.0f, kHeight / 2.0f, 7}},
      {"right edge", 1, 0, 12, {kWidth, kHeight / 2.0f, 12}},
      {"left edge", -1, 0, 12, {0, kHeight / 2.0f, 12}},
      {"top edge", 0, 1, 3, {kWidth / 2.0f, kHeight, 3}},
      {"bottom-left corner", -1, -1, 20, {0, 0, 20}},
      {"beyond the far plane", 0.5f, -0.5f, 4000, {kWidth * 0.75f, kHeight * 0.25f, 4000}},
      {"off screen to the right", 2, 0, 5, {kWidth * 1.5f, kHeight / 2.0f, 5}},
      // Behind the camera the projection mirrors through the centre; z tells.
      {"behind", 0.5f, 0, -5, {kWidth * 0.25f, kHeight / 2.0f, -5}},
  };
  for (const Pose& pose : kPoses) {
    Place(pose);
    for (const Case& c : cases) {
      const float depth = std::abs(c.z);
      const Vec3 world = InView(c.x * TanHalfWidth() * depth, c.y * TanHalfHeight() * depth, c.z);
      ExpectScreenPoint(camera.WorldToScreenPoint(world), c.expected, std::string(pose.name) + ": " + c.what);
    }
  }
}

TEST_F(CameraTest, AHorizontalFieldOfViewOf90PutsA45DegreePointOnTheEdge) {
  camera.SetPixelSize(1920, 1080);
  camera.SetFieldOfView(math::VerticalFov(90, 16.0f / 9.0f));
  for (const Pose& pose : kPoses) {
    Place(pose);
    ExpectScreenPoint(camera.WorldToScreenPoint(InView(8, 0, 8)), {1920, 540, 8}, pose.name);
    ExpectScreenPoint(camera.WorldToScreenPoint(InView(-3, 0, 3)), {0, 540, 3}, pose.name);
  }
}

TEST_F(CameraTest, PositionForwardAndMatricesFollowTheObject) {
  Place(kPoses[2]);
  EXPECT_NEAR(glm::length(camera.Position() - InView(0, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(camera.Forward() - (InView(0, 0, 1) - InView(0, 0, 0))), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(camera.Forward()), 1.0f, 1e-6f);

  // View space is the camera's own axes.
  const Mat4 view = camera.ViewMatrix();
  for (const Vec3& local : {Vec3(0, 0, 0), Vec3(0, 0, 5), Vec3(2, 0, 0), Vec3(0, -3, 1)}) {
    const Vec3 mapped(view * Vec4(InView(local.x, local.y, local.z), 1));
    EXPECT_NEAR(glm::length(mapped - local), 0.0f, 1e-4f) << local.x << " " << local.y << " " << local.z;
  }
  // Depth runs from -1 at the near plane to 1 at the far one.
  const Mat4 projection = camera.ProjectionMatrix();
  auto depth = [&](float z) {
    const Vec4 clip = projection * Vec4(0, 0, z, 1);
    return clip.z / clip.w;
  };
  EXPECT_NEAR(depth(0.1f), -1.0f, 1e-4f);
  EXPECT_NEAR(depth(1000), 1.0f, 1e-4f);
}

TEST_F(CameraTest, FrustumPlanesHoldPointsJustInsideAndExcludePointsJustOutside) {
  struct Side {
    const char* name;
    // A point in view axes at this fraction of the way to the side: 1 is on it.
    Vec3 (*at)(float fraction, float tanH, float tanV);
  };
  const Side sides[] = {
      {"left", [](float f, float tanH, float) { return Vec3(-f * tanH * 10, 0, 10); }},
      {"right", [](float f, float tanH, float tanV) { return Vec3(f * tanH * 30, 0.5f * tanV * 30, 30); }},
      {"bottom", [](float f, float, float tanV) { return Vec3(0, -f * tanV * 10, 10); }},
      {"top", [](float f, float tanH, float tanV) { return Vec3(-0.5f * tanH * 2, f * tanV * 2, 2); }},
      {"near", [](float f, float tanH, float) { return Vec3(0.3f * tanH * 0.1f, 0, 0.1f * f); }},
      {"far", [](float f, float, float tanV) { return Vec3(0, 0.3f * tanV * 1000, 1000 * f); }},
  };
  for (const Pose& pose : kPoses) {
    Place(pose);
    const std::array<Plane, 6> planes = camera.FrustumPlanes();
    for (const Plane& plane : planes) EXPECT_NEAR(glm::length(plane.normal), 1.0f, 1e-5f) << pose.name;
    for (std::size_t s = 0; s < std::size(sides); ++s) {
      const std::string where = std::string(pose.name) + ", " + sides[s].name;
      // Just inside the near plane is 0.01 in front of it; elsewhere 2% short of the side.
      const float in = s == 4 ? 1.1f : 0.98f, out = s == 4 ? 0.9f : 1.02f;
      const Vec3 inside = sides[s].at(in, TanHalfWidth(), TanHalfHeight());
      const Vec3 outside = sides[s].at(out, TanHalfWidth(), TanHalfHeight());
      for (std::size_t p = 0; p < planes.size(); ++p) {
        EXPECT_GT(planes[p].SignedDistance(InView(inside.x, inside.y, inside.z)), 0) << where << ", plane " << p;
        const float outsideDistance = planes[p].SignedDistance(InView(outside.x, outside.y, outside.z));
        if (p == s) {
          EXPECT_LT(outsideDistance, 0) << where;
        } else {
          EXPECT_GT(outsideDistance, 0) << where << ", plane " << p;
        }
      }
    }
    // Distances are in world units.
    EXPECT_NEAR(planes[4].SignedDistance(InView(0, 0, 5)), 4.9f, 1e-4f) << pose.name;
    EXPECT_NEAR(planes[5].SignedDistance(InView(1, 1, 990)), 10.0f, 1e-2f) << pose.name;
    const float halfAngle = std::atan(TanHalfWidth());
    EXPECT_NEAR(planes[0].SignedDistance(InView(0, 0, 10)), 10 * std::sin(halfAngle), 1e-4f) << pose.name;
  }
}

TEST_F(CameraTest, FrustumAgreesWithTheProjection) {
  // A point is inside the planes exactly when it lands on the screen between the clip distances.
  Place(kPoses[2]);
  const std::array<Plane, 6> planes = camera.FrustumPlanes();
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-1.5f, 1.5f), depth(-2.0f, 1100.0f);
  int compared = 0, inside = 0;
  for (int i = 0; i < 4000; ++i) {
    const float z = depth(random);
    const Vec3 world = InView(across(random) * TanHalfWidth() * std::abs(z), across(random) * TanHalfHeight() * std::abs(z), z);
    const Vec3 screen = camera.WorldToScreenPoint(world);
    const float margin = 0.5f;  // pixels, or world units in depth: too close to call in floats
    auto near = [&](float v, float edge) { return std::abs(v - edge) < margin; };
    if (near(screen.x, 0) || near(screen.x, kWidth) || near(screen.y, 0) || near(screen.y, kHeight) ||
        std::abs(screen.z - 0.1f) < 1e-3f || near(screen.z, 1000) || std::abs(screen.z) < 1e-3f) {
      continue;
    }
    const bool onScreen = screen.z > 0.1f && screen.z < 1000 && screen.x > 0 && screen.x < kWidth &&
                          screen.y > 0 && screen.y < kHeight;
    bool inPlanes = true;
    for (const Plane& plane : planes) inPlanes = inPlanes && plane.SignedDistance(world) > 0;
    EXPECT_EQ(inPlanes, onScreen) << "view point " << i << " at depth " << z;
    ++compared;
    inside += inPlanes;
  }
  // Both sides of the question were asked often.
  EXPECT_GT(inside, 500);
  EXPECT_GT(compared - inside, 500);
}

TEST_F(CameraTest, IsOnWhileItsObjectIsShownInHierarchy) {
  EXPECT_TRUE(camera.IsOn());
  object.SetShown(false);
  EXPECT_FALSE(camera.IsOn());
  object.SetShown(true);
  parent.SetShown(false);
  EXPECT_FALSE(camera.IsOn());
  parent.SetShown(true);
  EXPECT_TRUE(camera.IsOn());
}

// A horizontal field of view holds across every change of the aspect: the window's, or the
// camera's own pixel size; a vertical one set afterwards takes over.
TEST_F(CameraTest, AHorizontalFieldOfViewFollowsEveryChangeOfTheAspect) {
  struct Case {
    int width, height;
    float vertical;
  };
  const Case cases[] = {{1280, 720, 67.6727f}, {1024, 768, 83.5816f}, {640, 480, 83.5816f}, {720, 1280, 129.4660f}};
  const int savedWidth = Screen::Width(), savedHeight = Screen::Height();
  Camera& fresh = scene.Create("fresh").Add<Camera>();  // at the origin, looking along +z
  Screen::SetSize(1280, 720);
  fresh.SetHorizontalFieldOfView(100);
  for (const Case& c : cases) {
    Screen::SetSize(c.width, c.height);
    EXPECT_NEAR(fresh.FieldOfView(), c.vertical, 1e-3f) << c.width << " x " << c.height;
    // The edge of the view is 50 degrees to the side, at every aspect.
    ExpectScreenPoint(fresh.WorldToScreenPoint({std::tan(50 * math::kDegToRad) * 4, 0, 4}),
                      {static_cast<float>(c.width), static_cast<float>(c.height) / 2, 4}, "right edge");
  }
  fresh.SetPixelSize(800, 800);
  EXPECT_NEAR(fresh.FieldOfView(), 100, 1e-3f);
  EXPECT_EQ(fresh.HorizontalFieldOfView(), 100);

  // Another horizontal one at the same aspect gives another vertical one, and back again.
  for (const float horizontal : {90.0f, 100.0f, 90.0f}) {
    fresh.SetHorizontalFieldOfView(horizontal);
    EXPECT_EQ(fresh.FieldOfView(), math::VerticalFov(horizontal, 1.0f)) << horizontal;
  }

  fresh.SetFieldOfView(40);
  EXPECT_EQ(fresh.HorizontalFieldOfView(), 0);
  fresh.SetPixelSize(1600, 900);
  EXPECT_EQ(fresh.FieldOfView(), 40);
  Screen::SetSize(savedWidth, savedHeight);
}

TEST_F(CameraTest, SettingsThatWouldBreakTheProjectionAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  for (float fov : {0.0f, -10.0f, 180.0f, 250.0f, nan}) {
    LogCapture log;
    camera.SetFieldOfView(fov);
    camera.SetHorizontalFieldOfView(fov);
    EXPECT_EQ(camera.FieldOfView(), 60.0f) << fov;
    EXPECT_EQ(camera.HorizontalFieldOfView(), 0.0f) << fov;
    EXPECT_EQ(log.Lines().size(), 2u) << fov;
  }
  camera.SetFieldOfView(179.0f);
  EXPECT_EQ(camera.FieldOfView(), 179.0f);

  const std::pair<float, float> refused[] = {{0, 10}, {-1, 10}, {5, 5}, {5, 4}, {nan, 10}, {1, nan}, {1, infinity}};
  for (const auto& [nearDistance, farDistance] : refused) {
    LogCapture log;
    camera.SetClipDistances(nearDistance, farDistance);
    EXPECT_EQ(camera.NearClip(), 0.1f) << nearDistance << " to " << farDistance;
    EXPECT_EQ(camera.FarClip(), 1000.0f) << nearDistance << " to " << farDistance;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, fmt::format("Camera: refused clip distances {} to {}; they stay 0.1 to 1000",
                                                            nearDistance, farDistance)));
  }
  // Both move together, so a range beyond the old far distance is fine.
  camera.SetClipDistances(2000, 5000);
  EXPECT_EQ(camera.NearClip(), 2000.0f);
  EXPECT_EQ(camera.FarClip(), 5000.0f);
}

}  // namespace
}  // namespace platform
