#include "content/place_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/place_loader.h"
#include "flight/prop_collision.h"
#include "flight/quadrocopter.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/shape.h"
#include "platform/physics/sphere_collider.h"
#include "platform/scene/time.h"
#include "pilot/test_pilot.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/hole.h"
#include "world/in_work.h"
#include "world/start_position.h"

using platform::SceneObject;
using platform::Vec3;

namespace {

// An absolute tolerance for each axis. It leaves room for float rounding at the positions used
// here, which are around 100, where neighbouring floats lie less than 0.00001 apart.
constexpr float kEps = 1e-4f;

void ExpectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << what;
  EXPECT_NEAR(actual.y, expected.y, kEps) << what;
  EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}

// The origin is away from zero so that a local position mistaken for a world one shows up. The
// three gates differ on purpose: the first is turned about the vertical, the second declines
// posts, and the third is rolled by 30 degrees. The last track is hidden but must still be built.
const char* kPlace = R"({
  "name": "Test",
  "origin": [100, 0, 50],
  "menuCamera": {"position": [0, 2, -5], "shown": false},
  "scenery": [
    {"name": "Ground", "shape": "ground", "position": [0, 0, 0], "size": [80, 1, 60], "color": [0.3, 0.6, 0.2]},
    {"name": "Crate", "shape": "box", "position": [4, 1, 4], "size": [2, 3, 4], "color": [1, 0, 0]},
    {"name": "Ball", "shape": "sphere", "position": [-4, 1, 4], "size": [3, 3, 3], "color": [0, 1, 0]},
    {"name": "Pole", "shape": "cylinder", "position": [0, 2, 8], "size": [0.5, 4, 0.5], "color": [0, 0, 1]},
    {"name": "Cloud", "shape": "sphere", "position": [0, 20, 0], "size": [6, 2, 3], "color": [1, 1, 1], "solid": false,
     "soft": true}
  ],
  "tracks": [
    {"kind": "circuit", "number": "7", "start": {"position": [0, 1, -10], "rotation": [0, 90, 0]},
     "gates": [
       {"position": [0, 3, 0], "rotation": [0, 90, 0], "width": 3, "height": 2, "thickness": 0.25},
       {"position": [10, 2, 10], "width": 4, "height": 3, "posts": false},
       {"position": [20, 2, 10], "rotation": [0, 0, 30], "width": 4, "height": 3}
     ]},
    {"kind": "free", "number": "8", "start": {"position": [0, 1, -12]}},
    {"kind": "placeholder", "number": "9"},
    {"kind": "free", "number": "10", "shown": false, "start": {"position": [0, 1, -14]}}
  ]
})";

// Each test gets its own scene with the place built afresh, so one test cannot disturb another.
// The place lives in the scene, and place_ only points at it.
class PlaceBuilder : public testing::Test {
 protected:
  void SetUp() override {
    content::PlaceLoadResult parsed = content::ParsePlace(kPlace, "test.json");
    // Stops here when the JSON is rejected, so that front() below is not called on a result
    // without templates.
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    SceneObject& area = scene_.Create("Area");
    place_ = &scene_.Instantiate(parsed.templates.front(), area);
  }

  SceneObject& Content() { return *place_->FindChild("Content"); }
  // Throws instead of returning null, so a missing child fails the test with both names in the
  // message, and callers can use the reference without a check.
  SceneObject& Child(SceneObject& parent, const char* name) {
    SceneObject* child = parent.FindChild(name);
    if (!child) throw std::runtime_error(std::string("no child ") + name + " under " + parent.Name());
    return *child;
  }

  platform::Scene scene_;
  SceneObject* place_ = nullptr;
};

// The root stays at zero and the origin is applied below it: the crate at (4, 1, 4) plus (100, 0,
// 50) lands at (104, 1, 54), and the menu camera at (0, 2, -5) lands at (100, 2, 45).
TEST_F(PlaceBuilder, BuildsThePlaceRootAtTheAreaWithItsContentAtTheOrigin) {
  ASSERT_NE(place_->Get<FlyPlace>(), nullptr);
  EXPECT_EQ(place_->Get<FlyPlace>()->placeName, "Test");
  ExpectNear(place_->Position(), {0, 0, 0}, "place root");
  SceneObject& crate = Child(Child(Content(), "Scenery"), "Crate");
  ExpectNear(crate.Position(), {104, 1, 54}, "crate");
  // The marker of a place other than the first is kept but hidden.
  SceneObject& menuCam = Child(Content(), "mainMenuCamPosition");
  EXPECT_FALSE(menuCam.ShownSelf());
  ExpectNear(menuCam.Position(), {100, 2, 45}, "menu camera marker");
}

TEST_F(PlaceBuilder, GivesSolidPrimitivesAMatchingColliderAndDecorationNone) {
  SceneObject& scenery = Child(Content(), "Scenery");
  SceneObject& ground = Child(scenery, "Ground");
  EXPECT_EQ(ground.Get<platform::Shape>()->kind, platform::Shape::Kind::Ground);
  ASSERT_NE(ground.Get<platform::BoxCollider>(), nullptr);
  ExpectNear(ground.Get<platform::BoxCollider>()->Size(), {80, 1, 60}, "ground slab");
  // The slab is 1 thick, so a centre at -0.5 puts its top at height 0, level with the visible
  // plane. Centred at 0 it would hold things half a unit above the ground they see.
  ExpectNear(ground.Get<platform::BoxCollider>()->Center(), {0, -0.5f, 0}, "ground slab under the plane");

  SceneObject& crate = Child(scenery, "Crate");
  EXPECT_EQ(crate.Get<platform::Shape>()->kind, platform::Shape::Kind::Box);
  ExpectNear(crate.Get<platform::Shape>()->size, {2, 3, 4}, "crate shape");
  ASSERT_NE(crate.Get<platform::BoxCollider>(), nullptr);
  ExpectNear(crate.Get<platform::BoxCollider>()->Size(), {2, 3, 4}, "crate collider");
  EXPECT_FALSE(crate.Get<platform::BoxCollider>()->IsTrigger());

  SceneObject& ball = Child(scenery, "Ball");
  ASSERT_NE(ball.Get<platform::SphereCollider>(), nullptr);
  // Sizes in the JSON are full extents, so the ball's 3 becomes a radius of 1.5. The pole below
  // likewise turns 0.5 across into a radius of 0.25, while its height of 4 is kept whole.
  EXPECT_FLOAT_EQ(ball.Get<platform::SphereCollider>()->Radius(), 1.5f);

  SceneObject& pole = Child(scenery, "Pole");
  EXPECT_EQ(pole.Get<platform::Shape>()->kind, platform::Shape::Kind::Cylinder);
  ASSERT_NE(pole.Get<platform::CapsuleCollider>(), nullptr);
  EXPECT_FLOAT_EQ(pole.Get<platform::CapsuleCollider>()->Radius(), 0.25f);
  EXPECT_FLOAT_EQ(pole.Get<platform::CapsuleCollider>()->Height(), 4);

  SceneObject& cloud = Child(scenery, "Cloud");
  ASSERT_NE(cloud.Get<platform::Shape>(), nullptr);
  ExpectNear(cloud.Get<platform::Shape>()->size, {6, 2, 3}, "cloud: an ellipsoid of its three diameters");
  EXPECT_TRUE(cloud.Get<platform::Shape>()->soft);
  EXPECT_FALSE(crate.Get<platform::Shape>()->soft);
  EXPECT_EQ(cloud.Get<platform::Collider>(), nullptr);
}

TEST_F(PlaceBuilder, MakesTheTrackKindsWithNumbersAndStartMarkers) {
  // Passing true takes in hidden objects as well, which is why track 10 is the fourth. The indices
  // below rely on the tracks coming in file order.
  const std::vector<Track*> tracks = place_->GetAllInChildren<Track>(true);
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_NE(dynamic_cast<CircuitRace*>(tracks[0]), nullptr);
  EXPECT_NE(dynamic_cast<FreeFly*>(tracks[1]), nullptr);
  EXPECT_NE(dynamic_cast<InWork*>(tracks[2]), nullptr);
  EXPECT_EQ(tracks[0]->trackNumber, "7");
  EXPECT_EQ(tracks[1]->trackNumber, "8");
  EXPECT_EQ(tracks[2]->trackNumber, "9");
  EXPECT_FALSE(tracks[3]->Object().ShownSelf());  // "shown": false

  ASSERT_TRUE(tracks[0]->HasStartPosition());
  const PositionAndRotation start = tracks[0]->StartPosition();
  ExpectNear(start.Position(), {100, 1, 40}, "race start");
  // Forward is +z without rotation, and a quarter turn about the vertical brings it to +x.
  ExpectNear(platform::math::Forward(start.Rotation()), {1, 0, 0}, "race start faces +x");
  EXPECT_FALSE(tracks[2]->HasStartPosition());
}

TEST_F(PlaceBuilder, BuildsEachGateWithFrameBarsPostsAndAHoleThatNamesIt) {
  auto& race = *place_->GetInChildren<CircuitRace>();
  ASSERT_EQ(race.gates.size(), 3u);
  const std::vector<Gate*> inTree = race.Object().GetAllInChildren<Gate>();
  ASSERT_EQ(inTree.size(), 3u);
  // The race's own list must hold the same gates in the same order as the tree, since the checks
  // below and the course itself go by index.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(race.gates[i].Get(), inTree[i]) << "gates in file order";

  SceneObject& gate = race.gates[0]->Object();
  EXPECT_EQ(gate.Tag(), "Gate");
  ExpectNear(gate.Position(), {100, 3, 50}, "gate centre");
  ExpectNear(gate.Forward(), {1, 0, 0}, "gate faces its heading");
  const platform::Shape& frame = *gate.Get<platform::Shape>();
  EXPECT_EQ(frame.kind, platform::Shape::Kind::GateFrame);
  // The size is the opening plus a bar on either side: 3 + 2 * 0.25 = 3.5 wide and 2 + 2 * 0.25 =
  // 2.5 high.
  ExpectNear(frame.size, {3.5f, 2.5f, 0.25f}, "frame: outer size");
  EXPECT_FLOAT_EQ(frame.thickness, 0.25f);

  struct Part {
    const char* name;
    Vec3 position, size;
  };
  // Opening 3 x 2 with bars 0.25: the frame's outer edge is at x = 1.75, y = 1.25; the gate's
  // bottom is at 3 - 1.25 = 1.75 above the ground, the posts' height.
  const Part parts[] = {
      {"BarLeft", {-1.625f, 0, 0}, {0.25f, 2.5f, 0.25f}},   {"BarRight", {1.625f, 0, 0}, {0.25f, 2.5f, 0.25f}},
      {"BarTop", {0, 1.125f, 0}, {3.5f, 0.25f, 0.25f}},     {"BarBottom", {0, -1.125f, 0}, {3.5f, 0.25f, 0.25f}},
      {"PostLeft", {-1.625f, -2.125f, 0}, {0.25f, 1.75f, 0.25f}}, {"PostRight", {1.625f, -2.125f, 0}, {0.25f, 1.75f, 0.25f}},
  };
  // Positions are relative to the gate, so its turn does not matter here. A side bar is centred
  // half a bar beyond the opening, at 1.5 + 0.125 = 1.625. A post hangs from the frame's bottom
  // edge at -1.25, so its centre is at -1.25 - 1.75 / 2 = -2.125. The side bars run the full outer
  // height and the top and bottom bars the full outer width, so they overlap at the corners.
  for (const Part& p : parts) {
    SceneObject& part = Child(gate, p.name);
    EXPECT_EQ(part.Tag(), "Gate") << p.name;
    ExpectNear(part.LocalPosition(), p.position, p.name);
    ASSERT_NE(part.Get<platform::BoxCollider>(), nullptr) << p.name;
    EXPECT_FALSE(part.Get<platform::BoxCollider>()->IsTrigger()) << p.name;
    ExpectNear(part.Get<platform::BoxCollider>()->Size(), p.size, p.name);
  }

  SceneObject& hole = Child(gate, "Hole");
  EXPECT_EQ(hole.Tag(), "Gate");
  const auto& volume = *hole.Get<platform::BoxCollider>();
  // The hole must be a trigger, unlike the bars: a solid box would close the opening. It is deeper
  // than the 0.25 frame and so reaches out on both sides of it.
  EXPECT_TRUE(volume.IsTrigger());
  ExpectNear(volume.Size(), {3, 2, 0.6f}, "hole fills the opening, 0.6 deep");
  ASSERT_NE(hole.Get<Hole>(), nullptr);
  EXPECT_EQ(hole.Get<Hole>()->gate.Get(), race.gates[0].Get());

  // Posts only when asked for and only under an upright gate.
  EXPECT_EQ(race.gates[1]->Object().FindChild("PostLeft"), nullptr);
  // Like the first gate, this one leaves out the posts setting, so only its 30 degree roll
  // accounts for the missing posts.
  EXPECT_EQ(race.gates[2]->Object().FindChild("PostLeft"), nullptr);
  EXPECT_EQ(race.gates[2]->Object().FindChild("Hole")->Get<Hole>()->gate.Get(), race.gates[2].Get());
}

// The gates in the running game: physics, holes and propellers.
class GateInFlight : public testsupport::GameFixture {
 protected:
  // The wall stands at x = 30, far from both gates, so a glide meets either a gate or scenery but
  // not both. The second gate, at x = -60, becomes the target once the first is passed.
  std::vector<platform::ObjectTemplate> Places() override {
    return {testsupport::PlaceFromJson(R"({
      "name": "Range",
      "menuCamera": {"position": [0, 2, -5]},
      "scenery": [
        {"shape": "ground", "position": [0, 0, 0], "size": [200, 1, 200], "color": [0.3, 0.6, 0.2]},
        {"name": "Wall", "shape": "box", "position": [30, 3, 0], "size": [4, 6, 0.5], "color": [1, 0, 0]}
      ],
      "tracks": [
        {"kind": "circuit", "number": "1", "start": {"position": [0, 3, -10]},
         "gates": [{"position": [0, 3, 0], "width": 3, "height": 2},
                   {"position": [-60, 3, 0], "width": 3, "height": 2}]}
      ]
    })")};
  }

  void SetUp() override {
    GameFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so without this check the lines
    // below would go on with a game that did not come up.
    if (HasFatalFailure()) return;
    race_ = &TrackOf<CircuitRace>(0);
    StartGame(*race_);
    GetScene().RunFrame();
    // Only the first gate is counted, and every pass is, whether or not the gate is the race's
    // current target.
    race_->gates[0]->GateIsPassed.Join([this] { ++passes_; });
    for (PropCollision* prop : Drone().Object().GetAllInChildren<PropCollision>()) {
      prop->TriggerEnter.Join([this](PropPosition) { ++propContacts_; });
    }
    // A glide with no lift and no gravity: the drone keeps the line it is given.
    Drone().Body()->SetUseGravity(false);
  }

  /// Puts the drone at `from`, level, moving at `velocity`, and runs the frames.
  void Glide(const Vec3& from, const Vec3& velocity, int frames) {
    // Rotation and spin are reset along with the position, so a knock from an earlier glide does
    // not carry over into the next one.
    Drone().Object().SetPosition(from);
    Drone().Object().SetRotation(platform::math::Identity());
    Drone().Body()->SetVelocity(velocity);
    Drone().Body()->SetAngularVelocity({0, 0, 0});
    for (int i = 0; i < frames; ++i) {
      // Linear drag would slow it a little; the test wants the speed it set.
      Drone().Body()->SetVelocity(velocity);
      GetScene().RunFrame();
    }
  }

  CircuitRace* race_ = nullptr;
  int passes_ = 0;
  int propContacts_ = 0;
};

TEST_F(GateInFlight, FlyingThroughTheOpeningForwardsPassesTheGateAndCostsNothing) {
  Glide({0, 3, -4}, {0, 0, 6}, 90);
  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(propContacts_, 0) << "propellers in the opening touch only things tagged Gate";
  EXPECT_EQ(race_->Counter(), 1);
}

// The first gate (x -1.5 to 1.5, y 2 to 4 open; bars 0.2 thick round it, posts under it down to
// the ground; forward +z), flown at by the real drone and physics: only its centre crossing the
// plane inside the opening, forwards, passes it. Each case flies from a fresh start.
TEST_F(GateInFlight, OnlyTheCentreThroughTheOpeningForwardsPassesTheGate) {
  struct Case {
    const char* what;
    Vec3 from, velocity;
    int passes;
  };
  const Case cases[] = {
      {"through the opening forwards", {0.8f, 2.5f, -4}, {0, 0, 6}, 1},
      {"through the opening backwards", {0.8f, 2.5f, 4}, {0, 0, -6}, 0},
      // The frame stops the drone (0.53 across) before its centre reaches the plane, while half
      // of it reaches into the opening.
      {"into the left bar", {-1.65f, 3, -4}, {0, 0, 6}, 0},
      {"into the right bar", {1.65f, 3, -4}, {0, 0, 6}, 0},
      {"into the left post, under the frame", {-1.6f, 1.2f, -4}, {0, 0, 6}, 0},
      {"over the top", {0, 4.35f, -4}, {0, 0, 6}, 0},
      {"under the bottom", {0, 1.65f, -4}, {0, 0, 6}, 0},
      {"diagonally through the top right corner", {0.1f, 2.6f, -4}, {1.5f, 1.5f, 6}, 1},
      {"diagonally past the top right corner", {0.9f, 3.4f, -4}, {1.5f, 1.5f, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartGame(*race_);
    GetScene().RunFrame();
    Drone().Body()->SetUseGravity(false);
    passes_ = 0;
    Glide(c.from, c.velocity, 60);
    EXPECT_EQ(passes_, c.passes);
    EXPECT_EQ(race_->Counter(), c.passes) << "the target moved on only with a pass";
  }
}

// From the gate's far side the test pilot, at a person's pace, goes round the frame and through
// the opening forwards, the only way that counts, touching nothing on the way.
TEST_F(GateInFlight, FromTheFarSideThePilotGoesRoundAndThroughForwards) {
  Drone().Body()->SetUseGravity(true);
  PlaceAtRest({0.5f, 3, 5}, platform::math::Euler(0, 180, 0));
  TestPilot pilot(TestPilot::HumanPace());
  pilot.TakeOff();
  int frames = 0;
  for (; frames < 60 * 30 && passes_ == 0; ++frames) {
    const TestPilot::Sticks sticks = pilot.Fly(Drone(), *race_, static_cast<float>(kFrameSeconds));
    SetSticks({sticks.yaw, StickForThrottle(sticks.throttle)}, {sticks.roll, sticks.pitch});
    Frames(1);
  }
  ASSERT_EQ(passes_, 1) << "no pass in " << frames << " frames";
  const platform::Vec3 local = Drone().Object().Position() - race_->gates[0]->Object().Position();
  EXPECT_GE(local.z, 0) << "through to the front";
  EXPECT_LT(std::abs(local.x), 1.5f) << "through the opening";
  EXPECT_EQ(propContacts_, 0);
}

TEST_F(GateInFlight, AtTopSpeedNoPassIsSkippedWhateverTheStepPhase) {
  const float speed = Quadrocopter::maxSpeed;
  // Start points a fraction of one step's travel apart, so the drone meets the volume at
  // every phase of the step.
  for (int phase = 0; phase < 8; ++phase) {
    // Phase 4, for instance, starts half a step's travel further back. Phase 8 would be a whole
    // step and repeat phase 0, so the loop ends at 7.
    const float offset = speed * platform::Time::kFixedStep * static_cast<float>(phase) / 8;
    const int before = passes_;
    Glide({0, 3, -5 - offset}, {0, 0, speed}, 40);
    // Comparing with the count before the glide catches a pass that is counted twice as well as
    // one that is missed.
    EXPECT_EQ(passes_, before + 1) << "phase " << phase;
  }
}

TEST_F(GateInFlight, TouchingABarCostsNothingButSceneryCosts) {
  // Into the left bar (x -1.7 to -1.5), just outside the opening: the drone's frame (0.53
  // across) runs into the bar, which is solid and pushes the drone aside, while its right
  // propellers reach into the opening, which is tagged Gate too.
  Glide({-1.9f, 3, -3}, {0, 0, 3}, 90);
  // The glide itself has no sideways speed, so a shift in x can only come from the bar. Without
  // this check, zero propeller contacts could just mean that the drone never got there.
  EXPECT_LT(Drone().Object().Position().x, -1.95f) << "the drone touched the bar";
  EXPECT_EQ(propContacts_, 0);
  EXPECT_EQ(passes_, 0);
  Glide({30, 3, -3}, {0, 0, 3}, 90);
  EXPECT_GT(propContacts_, 0) << "the wall is scenery";
}

// The loader's bounds are ones the physics takes: a place at the far corner of the area, with
// scenery of the largest and the smallest size and rotations of a whole turn, flies as any other.
class PlaceAtTheBounds : public testsupport::GameFixture {
 protected:
  // Positions add to the origin, so the box at local x = -100000 stands at world x = 0, and the
  // far spheres at 200000. Even the cube, 100000 wide, ends 50000 short of the start, while the
  // tiny box sits right above it, 0.3 to the side. Track numbers are given here as plain numbers
  // rather than strings, which the loader must take too.
  std::vector<platform::ObjectTemplate> Places() override {
    return {testsupport::PlaceFromJson(R"({
      "name": "Edge", "origin": [100000, 0, -100000],
      "menuCamera": {"position": [0, 2, -5]},
      "scenery": [
        {"shape": "ground", "position": [0, 0, 0], "size": [100000, 1, 100000], "color": [0.3, 0.6, 0.2]},
        {"shape": "box", "position": [-100000, 0, 100000], "rotation": [360, -360, 360],
         "size": [100000, 100000, 100000], "color": [1, 0, 0]},
        {"shape": "sphere", "position": [100000, 0, 100000], "size": [100000, 100000, 100000], "color": [1, 0, 0]},
        {"shape": "sphere", "position": [100000, 0, 0], "size": [100000, 1, 0.001], "color": [1, 0, 0], "solid": false},
        {"shape": "cylinder", "position": [0, 0, 100000], "size": [100000, 100000, 1], "color": [1, 0, 0]},
        {"shape": "box", "position": [0.3, 2, 0], "size": [0.001, 0.001, 0.001], "color": [1, 0, 0]}
      ],
      "tracks": [
        {"kind": "free", "number": 1, "start": {"position": [0, 1, 0], "rotation": [0, -360, 0]}},
        {"kind": "circuit", "number": 2, "start": {"position": [0, 1, 0]},
         "gates": [{"position": [0, 3, 50], "width": 100000, "height": 100000, "thickness": 0.001}]}
      ]
    })")};
  }
};

TEST_F(PlaceAtTheBounds, TheDroneFliesThereWithFiniteNumbers) {
  StartFreeFlight();
  SetSticks({0, StickForThrottle(1)});
  Frames(120);
  const Vec3 position = Drone().Object().Position();
  // Checked axis by axis because the height test below would accept an infinite value as a climb.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(position[i])) << i;
  // The start is at the place's origin and the climb is straight up, so x and z may drift by at
  // most 1. At this distance neighbouring floats are about 0.008 apart, well inside that margin.
  EXPECT_NEAR(position.x, 100000, 1);
  EXPECT_NEAR(position.z, -100000, 1);
  EXPECT_GT(position.y, 5) << "full throttle climbs";
  EXPECT_TRUE(std::isfinite(Drone().Body()->Velocity().y));
}

}  // namespace
