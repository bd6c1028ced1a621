// What a camera sees, worked out before drawing: culling, batching, and shadows laid on the
// surface below their casters. No OpenGL needed.

#include "render/visible_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/scene/blob_shadow.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene.h"
#include "platform/scene/shape.h"
#include "support/alloc_counter.h"

namespace {

using platform::Shape;
using platform::Vec3;
using Kind = platform::Shape::Kind;
using render::VisibleSet;

// Each test fills a scene with shapes and shadow casters, runs Build and checks the lists that
// come out of it: instances, the batches that index them, and the answers about what the ground
// hides. The eye sits at (0, 2, 0) and looks along +z, since nothing here turns it. The scene,
// camera and set are shared by the helpers within one test, and gtest makes a fresh fixture for
// the next. Results always describe the last Build, so a change to the scene shows only after
// another one.
class VisibleSetTest : public testing::Test {
 protected:
  void SetUp() override {
    auto& eye = scene_.Create("Eye");
    eye.SetPosition({0, 2, 0});
    camera_ = &eye.Add<platform::Camera>();
    // At 312 pixels for a unit one away, the view 10 units ahead reaches 320 / 312 * 10 = 10.3
    // units to each side and 180 / 312 * 10 = 5.8 up and down. The positions in the tests rely on
    // these limits.
    camera_->SetPixelSize(640, 360);
  }

  // Hands back the shape so that a test can set its unlit flag, or hide it through Object() when
  // its case is over. The default colour has alpha 1, which makes the shape solid; the tests pass
  // a lower alpha to get a see-through one.
  Shape& Add(const std::string& name, Kind kind, const Vec3& position, const Vec3& size,
             const platform::Color& color = {0.5f, 0.5f, 0.5f, 1}, platform::SceneObject* parent = nullptr) {
    auto& object = scene_.Create(name, parent);
    object.SetPosition(position);
    return object.Add<Shape>(kind, size, color);
  }

  // The reference is to set_ itself, so a later Build changes what an earlier caller holds.
  const VisibleSet& Build() {
    set_.Build(scene_, *camera_);
    return set_;
  }

  /// Where the set's only shadow lies, and how dark it is.
  struct Spot {
    Vec3 position;
    float opacity;
  };
  // Needs a Build first. It goes from the first shadow batch to the instance that batch points at.
  // The checks are EXPECT because gtest's ASSERT macros return without a value and so do not fit a
  // function that returns one.
  Spot OnlyShadow() {
    EXPECT_EQ(set_.ShadowCount(), 1u);
    const VisibleSet::Batch& batch = set_.Batches()[set_.FirstShadowBatch()];
    EXPECT_EQ(batch.count, 1u);
    const VisibleSet::Instance& shadow = set_.Instances()[batch.first];
    EXPECT_EQ(shadow.mesh, VisibleSet::MeshKind::Disc);
    // The fourth column of the model matrix is the translation, which is the shadow's centre; its
    // darkness travels in the colour's alpha.
    return {Vec3(shadow.model[3]), shadow.color.w};
  }

  platform::Scene scene_;
  // Points at the component on the "Eye" object, which belongs to scene_, so there is nothing to
  // delete here.
  platform::Camera* camera_ = nullptr;
  VisibleSet set_;
};

TEST_F(VisibleSetTest, LeavesOutWhatIsBehindBesideOrBeyondTheFogAndKeepsWhatIsInView) {
  struct Case {
    const char* name;
    Vec3 position;
    bool unlit;
    bool seen;
  };
  const float fogEnd = set_.FogEnd();
  ASSERT_GT(fogEnd, 300);
  // The box at the left edge spans x from -11.5 to -9.5: its centre is outside the 10.3 limit but
  // its right side is inside, so culling has to go by extent and not by centre. The box at 900
  // covers 2 * 312 / 900 = 0.7 of a pixel, and it is unlit so that fog cannot be what removes it.
  const Case cases[] = {
      {"ahead", {0, 2, 10}, false, true},
      {"behind", {0, 2, -10}, false, false},
      {"far to the right", {40, 2, 10}, false, false},
      {"below the view", {0, -30, 10}, false, false},
      {"partly in view at the left edge", {-10.5f, 2, 10}, false, true},
      {"just short of the fog's end", {0, 2, fogEnd - 10}, false, true},
      {"hidden by the fog", {0, 2, fogEnd + 10}, false, false},
      {"unlit beyond the fog's end: fog does not touch it", {0, 2, fogEnd + 10}, true, true},
      {"under a pixel across, far off", {0, 2, 900}, true, false},
  };
  for (const Case& c : cases) {
    Shape& box = Add(c.name, Kind::Box, c.position, {2, 2, 2});
    box.unlit = c.unlit;
    EXPECT_EQ(Build().ShapeInstanceCount(), c.seen ? 1u : 0u) << c.name;
    // Hidden shapes stay in the scene but are not counted, so each case starts with nothing else
    // in view.
    box.Object().SetShown(false);
  }
}

TEST_F(VisibleSetTest, OneBatchPerProgramAndPassTheGroundFirstAndSeeThroughShapesFarthestFirst) {
  // Added from the farthest (12.6 units from the eye) to the nearest (8.9), so the order checked
  // below cannot come from the order of creation.
  for (int i = 0; i < 5; ++i) Add("Box", Kind::Box, {i * 2.0f - 4, 2, 12.0f - i}, {1, 1, 1});
  Add("Ground", Kind::Ground, {0, 0, 0}, {100, 1, 100});
  Shape& marker = Add("Marker", Kind::Box, {0, 4, 12}, {1, 1, 1});
  marker.unlit = true;
  Add("Ball", Kind::Sphere, {3, 2, 14}, {1, 1, 1});
  // A mirrored box keeps its batch; its triangles are turned back when it is placed.
  Add("Mirrored", Kind::Box, {0, 1, 14}, {1, 1, 1}).Object().SetLocalScale({-1, 1, 1});
  const platform::Color glass{0.6f, 0.8f, 1, 0.4f};
  Add("NearGlass", Kind::Sphere, {1, 2, 6}, {1, 1, 1}, glass);
  Add("FarGlass", Kind::Sphere, {-1, 2, 20}, {1, 1, 1}, glass);
  Add("MiddleGlass", Kind::Box, {0, 2, 12}, {0.5f, 0.5f, 0.5f}, glass);

  const VisibleSet& set = Build();
  // Five boxes, the ground, the marker, the ball, the mirrored box and three glass shapes.
  EXPECT_EQ(set.ShapeInstanceCount(), 12u);
  const auto& batches = set.Batches();
  const auto& instances = set.Instances();
  // Lit or not, box or ball, their light is worked out per vertex: they share one program.
  ASSERT_EQ(set.FirstShadowBatch(), 2u) << "the ground, then everything else that is solid";
  EXPECT_EQ(batches[0].pixels, VisibleSet::Pixels::Grid) << "the ground first: it hides what lies below it";
  EXPECT_EQ(batches[0].count, 1u);
  EXPECT_EQ(batches[1].pixels, VisibleSet::Pixels::Plain);
  // All the solid shapes but the ground: five boxes, the marker, the ball and the mirrored box.
  ASSERT_EQ(batches[1].count, 8u);
  int mirrored = 0;
  float last = 0;
  for (std::uint32_t i = batches[1].first; i < batches[1].first + batches[1].count; ++i) {
    mirrored += instances[i].mirrored ? 1 : 0;
    // Measured in a straight line from the eye, not along the view. The marker at (0, 4, 12) is
    // 12.2 away and so comes before the first box, at 12.6, though both have z = 12.
    const float distance = glm::length(Vec3(instances[i].model[3]) - camera_->Position());
    EXPECT_GE(distance, last) << "nearest first, so they hide what lies behind them";
    last = distance;
  }
  EXPECT_EQ(mirrored, 1);

  // See-through batches run to the end of the list. Spheres and a box share this one, since
  // splitting them by shape would break the order by distance.
  ASSERT_EQ(batches.size() - set.FirstSeeThroughBatch(), 1u);
  const VisibleSet::Batch& seeThrough = batches.back();
  ASSERT_EQ(seeThrough.count, 3u);
  last = INFINITY;
  for (std::uint32_t i = seeThrough.first; i < seeThrough.first + seeThrough.count; ++i) {
    // The glass shapes were added at z = 6, 20 and 12 and must come out as 20, 12, 6. They stand
    // close to the view's axis, so z alone gives their order.
    EXPECT_LT(instances[i].model[3].z, last) << "farthest first";
    last = instances[i].model[3].z;
  }
}

TEST_F(VisibleSetTest, RoundShapesTakeCoarserMeshesTheSmallerTheyAreOnTheScreen) {
  using Mesh = VisibleSet::MeshKind;
  struct Case {
    const char* name;
    Kind kind;
    float distance;
    Mesh mesh;
  };
  // 3 units across; a unit one away is 312 pixels on this 360 pixel high view.
  const Case cases[] = {
      {"sphere near", Kind::Sphere, 2.5f, Mesh::Sphere},
      {"sphere a little way off", Kind::Sphere, 10, Mesh::MediumSphere},
      {"sphere a little farther", Kind::Sphere, 6, Mesh::MediumSphere},
      {"sphere far off", Kind::Sphere, 60, Mesh::CoarseSphere},
      {"sphere a few pixels across", Kind::Sphere, 150, Mesh::Box},
      {"cylinder near", Kind::Cylinder, 2.5f, Mesh::Cylinder},
      {"cylinder far off", Kind::Cylinder, 60, Mesh::CoarseCylinder},
      {"cylinder a few pixels across", Kind::Cylinder, 150, Mesh::Box},
      {"box far off", Kind::Box, 60, Mesh::Box},
      {"box near", Kind::Box, 8, Mesh::Box},
  };
  for (const Case& c : cases) {
    Shape& shape = Add(c.name, c.kind, {0, 2, c.distance}, {3, 3, 3});
    const VisibleSet& set = Build();
    // Exactly one instance, so that index 0 is this case's shape and not one left from an earlier
    // case.
    ASSERT_EQ(set.Instances().size(), 1u) << c.name;
    EXPECT_EQ(set.Instances()[0].mesh, c.mesh) << c.name;
    shape.Object().SetShown(false);
  }
}

TEST_F(VisibleSetTest, ABoxReachingFromNearTheEyeIntoTheFogTakesFinerFaces) {
  // The fog is worked out at the vertices: a long quay under the eye must not take the fog of
  // its far corners where it is right below the eye.
  Shape& quay = Add("Quay", Kind::Box, {0, -0.6f, 60}, {160, 1.2f, 140});
  ASSERT_EQ(Build().Instances().size(), 1u);
  EXPECT_EQ(set_.Instances()[0].mesh, VisibleSet::MeshKind::FineBox);
  // A gate's bar near the eye is long too, but the fog hardly changes along it.
  quay.Object().SetShown(false);
  // From its middle to its ends the distance from the eye grows only from about 7.9 to 8.4.
  Add("Bar", Kind::Box, {0, 2, 8}, {4.5f, 0.25f, 0.25f});
  ASSERT_EQ(Build().Instances().size(), 1u);
  EXPECT_EQ(set_.Instances()[0].mesh, VisibleSet::MeshKind::Box);
}

TEST_F(VisibleSetTest, AGroundTooFarForItsGridLinesToShowIsDrawnWithoutThem) {
  // The camera 2 units above the ground plane; grounds at growing distances ahead.
  Build();  // the view's scale, which GridFadesAt uses, comes with a build
  // The argument is the eye's height above the ground, 2 units in this fixture.
  ASSERT_GT(set_.GridFadesAt(2), 50);
  EXPECT_GT(set_.GridFadesAt(20), set_.GridFadesAt(2)) << "from higher up the lines show farther";
  struct Case {
    float nearEdge;
    VisibleSet::Pixels pixels;
  };
  // The list is worked out once, before the loop, from the Build above. The factors 0.8 and 1.6
  // keep clear of the limit on either side, so the test holds if the limit itself is tuned.
  for (const Case c : {Case{0, VisibleSet::Pixels::Grid}, Case{set_.GridFadesAt(2) * 0.8f, VisibleSet::Pixels::Grid},
                       Case{set_.GridFadesAt(2) * 1.6f, VisibleSet::Pixels::Plain}}) {
    // The ground is 100 deep, so a centre 50 beyond nearEdge puts its near side right at nearEdge.
    Shape& ground = Add("Ground", Kind::Ground, {0, 0, c.nearEdge + 50}, {100, 1, 100});
    const VisibleSet& set = Build();
    ASSERT_EQ(set.Batches().size(), 1u) << c.nearEdge;
    EXPECT_EQ(set.Batches()[0].pixels, c.pixels) << c.nearEdge;
    ground.Object().SetShown(false);
  }
}

// The sky shows only above where a ground under the camera hides it, whichever way the camera
// looks: below the direction to the ground's nearest edge.
TEST_F(VisibleSetTest, TheGroundHidesTheSkyBelowTheDirectionToItsNearestEdge) {
  // The value is the y of a unit direction, and -1 is straight down: no part of the sky is hidden.
  EXPECT_EQ(Build().SkyHiddenBelow(), -1) << "no ground";
  const struct {
    const char* what;
    Vec3 eye;
    Vec3 groundAt;
    float turn;  // the ground's tilt about x, in degrees
    // The drop to the ground divided by the length of the line to the nearest edge. For the ground
    // set off to x = 30, the edges lie at -20 and 80, so the nearest is 20 away and 10 down: -10 /
    // 22.4 = -0.447. The nearest edge gives the steepest direction, so the one value holds all the
    // way round.
    float hiddenBelow;
  } cases[] = {
      {"over its middle", {0, 2, 0}, {0, 0, 0}, 0, -2 / std::sqrt(4.0f + 50 * 50)},
      {"near its edge", {0, 2, 45}, {0, 0, 0}, 0, -2 / std::sqrt(4.0f + 5 * 5)},
      {"over a ground that is set off", {0, 12, 0}, {30, 2, 0}, 0, -10 / std::sqrt(100.0f + 20 * 20)},
      {"beyond its edge", {0, 2, 60}, {0, 0, 0}, 0, -1},
      {"under it", {0, -2, 0}, {0, 0, 0}, 0, -1},
      {"over a tilted one", {0, 20, 0}, {0, 0, 0}, 10, -1},
  };
  for (const auto& c : cases) {
    camera_->Object().SetPosition(c.eye);
    Shape& ground = Add("Ground", Kind::Ground, c.groundAt, {100, 1, 100});
    ground.Object().SetLocalEulerAngles({c.turn, 0, 0});
    EXPECT_NEAR(Build().SkyHiddenBelow(), c.hiddenBelow, 1e-5f) << c.what;
    ground.Object().SetShown(false);
  }
}

// What lies wholly below a level ground and inside its edges is hidden from a camera above it
// and inside its edges, whichever way it looks: the line of sight crosses the ground first.
TEST_F(VisibleSetTest, AGroundUnderTheCameraHidesWhatLiesBelowItInsideItsEdges) {
  EXPECT_FALSE(Build().GroundBelowCamera().valid) << "no ground";
  const struct {
    const char* what;
    Vec3 eye;
    Vec3 point;
    bool hidden;
  } cases[] = {
      {"below, inside the edges", {0, 2, 0}, {30, -5, -40}, true},
      {"below, far from the camera but inside", {0, 2, 0}, {-49, -0.5f, 49}, true},
      {"on the ground", {0, 2, 0}, {10, 0, 10}, false},
      {"above", {0, 2, 0}, {10, 1, 10}, false},
      {"below, beyond the edge", {0, 2, 0}, {55, -5, 0}, false},
      {"the camera beyond the edge", {0, 2, 60}, {0, -5, 40}, false},
      {"the camera under the ground", {0, -2, 0}, {0, -5, 10}, false},
  };
  Add("Ground", Kind::Ground, {0, 0, 0}, {100, 1, 100});
  for (const auto& c : cases) {
    camera_->Object().SetPosition(c.eye);
    EXPECT_EQ(Build().GroundBelowCamera().Hides(c.point), c.hidden) << c.what;
  }
}

TEST_F(VisibleSetTest, TheCamerasHiddenObjectIsNotSeenButItsShadowIs) {
  Add("Ground", Kind::Ground, {0, 0, 0}, {100, 1, 100});
  auto& drone = scene_.Create("Drone");
  drone.SetPosition({0, 1.5f, 6});
  drone.Add<platform::BlobShadow>(platform::Vec2(1, 1));
  // One solid and one see-through part, both children of the drone, so hiding it has to reach its
  // children and both kinds of shape.
  Add("Frame", Kind::Box, {0, 1.5f, 6}, {1, 0.2f, 1}, {0.2f, 0.2f, 0.2f, 1}, &drone);
  Add("Rotor", Kind::Cylinder, {0.5f, 1.6f, 6.5f}, {0.6f, 0.02f, 0.6f}, {1, 1, 1, 0.3f}, &drone);
  EXPECT_EQ(Build().ShapeInstanceCount(), 3u);
  EXPECT_EQ(set_.ShadowCount(), 1u);

  camera_->SetHiddenObject(&drone);
  EXPECT_EQ(Build().ShapeInstanceCount(), 1u) << "the ground alone";
  // The shadow stays because it lies on the ground and is not one of the drone's shapes.
  EXPECT_EQ(set_.ShadowCount(), 1u);
  camera_->SetHiddenObject(nullptr);
  EXPECT_EQ(Build().ShapeInstanceCount(), 3u);
}

TEST_F(VisibleSetTest, AShadowLiesOnTheFirstSolidSurfaceBelowItsCasterNotOnTheCasterItself) {
  Add("Ground", Kind::Ground, {0, 0, 0}, {100, 1, 100});
  Add("Crate", Kind::Box, {3, 0.5f, 8}, {2, 1, 2});
  Add("Rock", Kind::Sphere, {-3, 0, 8}, {2, 2, 2});
  Add("Cloud", Kind::Sphere, {0, 1, 8}, {6, 0.3f, 6}, {1, 1, 1, 0.5f});
  auto& caster = scene_.Create("Caster");
  caster.Add<platform::BlobShadow>(platform::Vec2(1, 1));
  // Its own body right under its centre: the shadow passes through it.
  Add("Body", Kind::Box, {0, -0.3f, 0}, {0.5f, 0.3f, 0.5f}, {0.2f, 0.2f, 0.2f, 1}, &caster);

  struct Case {
    const char* name;
    Vec3 caster;
    float surface;  // height of the surface the shadow lies on
  };
  // The rock is a sphere of radius 1 centred at y = 0, so 0.6 to the side of its top the surface
  // is at sqrt(1 - 0.36) = 0.8. The crate's edge case is 0.1 inside two of its sides, with the
  // centre still over the top at y = 1.
  const Case cases[] = {
      {"over open ground, through a see-through cloud", {0, 3, 8}, 0},
      {"over the crate", {3, 3, 8}, 1},
      {"over the crate's edge", {3.9f, 3, 8.9f}, 1},
      {"over the rock's top", {-3, 3, 8}, 1},
      {"off the rock's top", {-3.6f, 3, 8}, 0.8f},
  };
  for (const Case& c : cases) {
    caster.SetPosition(c.caster);
    Build();
    const Spot spot = OnlyShadow();
    // The tolerances leave room for a shadow raised slightly off its surface or moved a little on
    // a slope.
    EXPECT_NEAR(spot.position.y, c.surface, 0.05f) << c.name;
    EXPECT_NEAR(spot.position.x, c.caster.x, 0.2f) << c.name;
    EXPECT_NEAR(spot.position.z, c.caster.z, 0.2f) << c.name;
  }
}

TEST_F(VisibleSetTest, AShadowFadesWithHeightAndIsGoneAboveItsFadeHeightOrWithNothingBelow) {
  Add("Ground", Kind::Ground, {0, 0, 0}, {40, 1, 40});
  auto& caster = scene_.Create("Caster");
  platform::BlobShadow& shadow = caster.Add<platform::BlobShadow>(platform::Vec2(1, 1));
  // Full opacity is the starting bound, so even the lowest caster, at 0.3, must already be a
  // little faded.
  float last = 1;
  for (const float height : {0.3f, 2.0f, 6.0f, 15.0f}) {
    caster.SetPosition({0, height, 8});
    Build();
    const float opacity = OnlyShadow().opacity;
    EXPECT_LT(opacity, last) << height;
    EXPECT_GT(opacity, 0) << height;
    last = opacity;
  }
  caster.SetPosition({0, shadow.fadeHeight + 1, 8});
  EXPECT_EQ(Build().ShadowCount(), 0u) << "too high";
  // The ground is 40 wide and ends at x = 20.
  caster.SetPosition({30, 2, 8});
  EXPECT_EQ(Build().ShadowCount(), 0u) << "beyond the ground's edge";
}

TEST_F(VisibleSetTest, SteadyFramesAllocateNothing) {
  Add("Ground", Kind::Ground, {0, 0, 0}, {100, 1, 100});
  for (int i = 0; i < 20; ++i) {
    Add("Tree", Kind::Sphere, {i * 3.0f - 30, 3, 20}, {2, 2, 2});
    Add("Glass", Kind::Box, {i * 3.0f - 30, 1, 10}, {1, 1, 1}, {1, 1, 1, 0.5f});
    auto& caster = scene_.Create("Caster");
    caster.SetPosition({i * 2.0f - 20, 2, 30});
    caster.Add<platform::BlobShadow>(platform::Vec2(1, 1));
  }
  // These builds let the set's storage grow to what this scene needs; the ten counted ones must
  // then manage with it.
  Build();
  Build();
  const long long before = AllocationCounter::Count();
  for (int i = 0; i < 10; ++i) Build();
  EXPECT_EQ(AllocationCounter::Count(), before);
  // Makes sure the counted builds had real work: an empty set would allocate nothing either.
  EXPECT_GT(set_.ShapeInstanceCount(), 20u);
  EXPECT_GT(set_.ShadowCount(), 10u);
}

}  // namespace
