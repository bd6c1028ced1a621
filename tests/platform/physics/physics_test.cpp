/*
 * Checks the engine's physics, which runs on Bullet, by building small scenes, running frames and
 * comparing what comes out with worked numbers. The fixture's scene takes one fixed step per
 * frame, so a frame count stands for a time and gives exact expectations. Bodies are judged by
 * position and velocity, and triggers by the calls that listener components record, in order,
 * until a test clears them. Objects belong to the scene, and tests keep plain references to them
 * while it lives. The later tests count allocations over a settled scene, cast rays at the static
 * colliders, and compare whole flights bit for bit in scenes of their own.
 */
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/cylinder_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/scene/time.h"
#include "support/alloc_counter.h"

using platform::BoxCollider;
using platform::CapsuleCollider;
using platform::Collider;
using platform::CylinderCollider;
using platform::Component;
using platform::FixedFrameClock;
using platform::PhysicsWorld;
using platform::RigidBody;
using platform::RigidBodySettings;
using platform::Scene;
using platform::SceneObject;
using platform::SphereCollider;
using platform::Time;
using platform::Vec3;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

namespace {

// A step is 0.02 s, so 50 frames make one second and a speed of 30 covers 0.6 in a frame. The
// expected positions and frame counts below rest on this.
constexpr float kStep = Time::kFixedStep;

/// One trigger call a component heard: 'B'egin or 'S'tay, and with which collider.
struct Heard {
  char kind;
  // Identity is what counts here: expectations compare this address, which also works after the
  // collider has been destroyed.
  const Collider* other;
  // Compares the kind and the address, so two colliders of equal shape on the same object still
  // count as different.
  friend bool operator==(const Heard&, const Heard&) = default;
};

// By address: the collider may be gone by the time a failure is printed.
[[maybe_unused]] void PrintTo(const Heard& h, std::ostream* os) { *os << h.kind << " with " << h.other; }

/// Records the trigger calls its object gets.
class Ears : public Component {
 public:
  // Grows across frames until a test clears it. A check after several uncleared frames therefore
  // sees the full history, in call order.
  std::vector<Heard> heard;
  void OnTriggerBegin(Collider& other) override { heard.push_back({'B', &other}); }
  void OnTriggerStay(Collider& other) override { heard.push_back({'S', &other}); }
};

// Settings for a body that keeps the velocity a test gives it: no pull and no loss of spin. The
// linear drag stays at its default, and the tests that expect a constant speed rely on that
// default taking nothing.
RigidBodySettings Floating() {
  RigidBodySettings settings;
  settings.useGravity = false;
  settings.angularDrag = 0;
  return settings;
}

// GoogleTest builds a new fixture for each test, so the tests share no scene. The helpers below
// act on the fixture's own scene; a test that makes another scene can't use them for it.
class PhysicsTest : public testing::Test {
 protected:
  /// A floor whose top is at y = 0.
  SceneObject& Floor() {
    SceneObject& floor = scene.Create("floor");
    // The box is 1 high, so a centre at -0.5 puts its top at 0. It reaches 20 to either side in x
    // and z, and what stands further out has nothing below it.
    floor.SetPosition({0, -0.5f, 0});
    floor.Add<BoxCollider>(Vec3(40, 1, 40));
    return floor;
  }

  // Makes a sphere with a body at a world position. The defaults give a falling ball of radius
  // 0.5, which rests on the floor with its centre at y = 0.5.
  SceneObject& Ball(const std::string& name, const Vec3& position, const RigidBodySettings& settings = {},
                    float radius = 0.5f) {
    SceneObject& ball = scene.Create(name);
    ball.SetPosition(position);
    // The body goes on before the collider, so the sphere is a part of it from the start and not a
    // static shape first.
    ball.Add<RigidBody>(settings);
    ball.Add<SphereCollider>(radius);
    return ball;
  }

  /// Runs frames (one step each) and writes what `ears` heard per frame: '.' nothing, else the
  /// kinds heard, one character per call.
  std::string Trace(Ears& ears, int frames) {
    std::string trace;
    for (int i = 0; i < frames; ++i) {
      // Clearing before the frame, not after it, leaves the last frame's calls in `ears` when this
      // returns. After a trace of "BS" the list holds the one 'S'.
      ears.heard.clear();
      scene.RunFrame();
      if (ears.heard.empty()) trace += '.';
      // Two contacts in one frame add two characters, so a trace longer than the number of frames
      // shows that several colliders touched or that a call was doubled.
      for (const Heard& h : ears.heard) trace += h.kind;
    }
    return trace;
  }

  /// Collision objects Bullet has now.
  int BulletObjects() { return PhysicsWorld::Of(scene).BulletWorld().getNumCollisionObjects(); }

  /// Static shapes Bullet has now, triggers aside (they share one object, a compound of them all).
  int StaticShapes() {
    // Counts shapes, not objects, because static colliders can sit together in one compound: a
    // single Bullet object with a floor and a crate in it counts as 2.
    int shapes = 0;
    btCollisionObjectArray& objects = PhysicsWorld::Of(scene).BulletWorld().getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
      // Triggers are told apart by their missing contact response. Without that test their shared
      // compound would add its children to the count.
      if (!objects[i]->isStaticObject() || !objects[i]->hasContactResponse()) continue;
      const btCollisionShape* shape = objects[i]->getCollisionShape();
      // A compound counts by its children, so an empty one adds 0; a shape that stands alone adds
      // 1.
      shapes += shape->isCompound() ? static_cast<const btCompoundShape*>(shape)->getNumChildShapes() : 1;
    }
    return shapes;
  }

  // Frames of exactly one fixed step.
  Scene scene{std::make_unique<FixedFrameClock>(kStep)};
};

// --- Bodies ------------------------------------------------------------------------------

TEST_F(PhysicsTest, FallingBodyAcceleratesAtGravityAndRestsOnAStaticBox) {
  Floor();
  SceneObject& faller = Ball("faller", {5, 100, 0});
  SceneObject& dropped = Ball("dropped", {0, 2, 0});
  // One second of falling. The dropped ball has 1.5 to fall before it touches, which takes about
  // 0.55 s, so it has already landed here.
  scene.RunFrames(50);
  const RigidBody& body = *faller.Get<RigidBody>();
  EXPECT_NEAR(body.Velocity().y, -9.81f, 0.01f * 9.81f);
  // The tolerance is wider than for the speed because stepping overshoots the exact formula: with
  // the speed updated before the position, 50 steps cover 9.81 * 0.0004 * 1275 = 5.00 instead of
  // 4.905, about 2% more.
  EXPECT_NEAR(faller.Position().y, 100 - 0.5f * 9.81f, 0.03f * 0.5f * 9.81f);
  EXPECT_FLOAT_EQ(faller.Position().x, 5);

  scene.RunFrames(100);
  EXPECT_NEAR(dropped.Position().y, 0.5f, 0.02f) << "the ball rests on the floor";
  EXPECT_LT(glm::length(dropped.Get<RigidBody>()->Velocity()), 0.05f);
  scene.RunFrames(100);
  EXPECT_NEAR(dropped.Position().y, 0.5f, 0.02f) << "and stays there";
}

TEST_F(PhysicsTest, GravityTurnsOffAndOnAndStaysOffWhenTheBodyIsAddedAgain) {
  RigidBodySettings settings;
  settings.useGravity = false;
  SceneObject& ball = Ball("ball", {0, 10, 0}, settings);
  RigidBody& body = *ball.Get<RigidBody>();
  scene.RunFrames(50);
  // Exact equality is meant: with no gravity and no velocity nothing may be added to the position,
  // not even rounding.
  EXPECT_EQ(ball.Position(), Vec3(0, 10, 0));
  EXPECT_EQ(body.Velocity(), Vec3(0, 0, 0));

  // Bullet gives a body the world's gravity when it adds it; this one must keep its own.
  ball.SetShown(false);
  // A frame runs while the ball is hidden, so that the body spends a step out of the world before
  // it is added again.
  scene.RunFrame();
  ball.SetShown(true);
  scene.RunFrames(25);
  EXPECT_EQ(ball.Position(), Vec3(0, 10, 0));

  body.SetUseGravity(true);
  EXPECT_TRUE(body.UseGravity());
  scene.RunFrames(50);
  EXPECT_NEAR(body.Velocity().y, -9.81f, 0.01f * 9.81f);

  body.SetUseGravity(false);
  const Vec3 falling = body.Velocity();
  scene.RunFrames(10);
  // One more step of gravity would change the speed by 9.81 * 0.02 = 0.196, far beyond this
  // tolerance, so the switch has to act from the very next step.
  EXPECT_NEAR(body.Velocity().y, falling.y, 1e-4f) << "no more acceleration";
}

// A drag d leaves exp(-d) of the velocity after one second: about 0.607 for 0.5 and 0.135 for 2.
// Bullet's own damping is the fraction lost per second, clamped to 0..1, so the rates above 1 show
// that the value is converted. Passed on as it is, 2 would become 1 and stop the body in one step.
TEST_F(PhysicsTest, DragsAreRatesPerSecond) {
  for (const float drag : {0.5f, 2.0f, 12.0f}) {
    SCOPED_TRACE(drag);
    RigidBodySettings linear = Floating();
    linear.linearDrag = drag;
    RigidBodySettings angular = Floating();
    angular.angularDrag = drag;
    SceneObject& sliding = scene.Create("sliding");
    RigidBody& slider = sliding.Add<RigidBody>(linear);
    // The speed is 5, the length of (3, 0, 4). Two axes are used so that the drag has to shrink
    // the vector as a whole.
    slider.SetVelocity({3, 0, 4});
    SceneObject& spinning = scene.Create("spinning");
    RigidBody& spinner = spinning.Add<RigidBody>(angular);
    spinner.SetAngularVelocity({0, 2, 0});

    scene.RunFrames(50);  // one second
    const float kept = std::exp(-drag);
    // The tolerance is 1% of what is left, so it stays strict at a drag of 12, where only about
    // 0.00003 of the speed remains.
    EXPECT_NEAR(glm::length(slider.Velocity()), 5 * kept, 0.01f * 5 * kept);
    EXPECT_NEAR(glm::length(spinner.AngularVelocity()), 2 * kept, 0.01f * 2 * kept);
    EXPECT_NEAR(glm::length(slider.AngularVelocity()), 0, 1e-6f);
    scene.Destroy(sliding);
    scene.Destroy(spinning);
    // A destroy waits for the end of the frame, so this frame clears both bodies away before the
    // next rate is tried.
    scene.RunFrame();
  }
}

TEST_F(PhysicsTest, AngularVelocityChangeIgnoresMassAndForceActsForOneStep) {
  RigidBodySettings lightSettings = Floating();
  lightSettings.mass = 0.1f;
  RigidBodySettings heavySettings = Floating();
  heavySettings.mass = 10;
  SceneObject& light = scene.Create("light");
  RigidBody& lightBody = light.Add<RigidBody>(lightSettings);
  light.Add<BoxCollider>(Vec3(0.2f, 0.05f, 0.2f));
  SceneObject& heavy = scene.Create("heavy");
  heavy.SetPosition({5, 0, 0});
  RigidBody& heavyBody = heavy.Add<RigidBody>(heavySettings);
  heavy.Add<BoxCollider>(Vec3(2, 0.5f, 1));
  // One frame first, so that the velocities below are set on bodies which are already in the
  // world.
  scene.RunFrame();

  for (RigidBody* body : {&lightBody, &heavyBody}) {
    body->SetAngularVelocity({1, 0, 0});
    body->AddAngularVelocityChange({0, 3, 0.5f});
    // The change is readable at once, without a step. It is a plain sum, (1, 0, 0) + (0, 3, 0.5),
    // for both the 0.1 and the 10 mass.
    EXPECT_EQ(body->AngularVelocity(), Vec3(1, 3, 0.5f));
  }
  scene.RunFrame();
  for (const RigidBody* body : {&lightBody, &heavyBody}) {
    // The heavy box has unequal moments of inertia, so a step with gyroscopic torque would turn
    // its spin axis: by about 0.6 * 3 * 0.5 * 0.02 = 0.018 in x. The tolerance rules that out, and
    // the angular velocity has to survive the step unchanged.
    EXPECT_NEAR(glm::length(body->AngularVelocity() - Vec3(1, 3, 0.5f)), 0, 1e-4f) << body->Mass();
  }

  RigidBodySettings pushedSettings = Floating();
  pushedSettings.mass = 2;
  SceneObject& pushed = Ball("pushed", {0, 20, 0}, pushedSettings);
  RigidBody& body = *pushed.Get<RigidBody>();
  scene.RunFrame();
  body.AddForce({4, 0, -2});
  scene.RunFrame();
  // Force over mass times one step: (4, 0, -2) / 2 * 0.02 gives (0.04, 0, -0.02).
  const Vec3 expected = Vec3(4, 0, -2) / 2.0f * kStep;
  EXPECT_NEAR(glm::length(body.Velocity() - expected), 0, 1e-6f);
  scene.RunFrames(5);
  // A force that lingered would add the same amount again on each of the five further steps.
  EXPECT_NEAR(glm::length(body.Velocity() - expected), 0, 1e-6f) << "the force is gone after its step";
}

TEST_F(PhysicsTest, AForceAddedEveryStepActsOnThatStep) {
  // What the flight controller does: it adds lift in OnStep, before the physics of that step.
  struct Hover : Component {
    // Cancels gravity exactly, mass included, so the result depends on timing alone. If the force
    // acted one step late, the first step would leave a downward speed of 0.196, and the drone
    // would sink instead of holding its height.
    void OnStep() override {
      RigidBody& body = *Object().Get<RigidBody>();
      body.AddForce(-PhysicsWorld::kGravity * body.Mass());
    }
  };
  RigidBodySettings settings;
  settings.mass = 0.29f;
  SceneObject& drone = Ball("drone", {0, 3, 0}, settings);
  drone.Add<Hover>();
  scene.RunFrames(100);
  EXPECT_NEAR(drone.Position().y, 3, 1e-4f);
  EXPECT_NEAR(drone.Get<RigidBody>()->Velocity().y, 0, 1e-4f);
}

TEST_F(PhysicsTest, MovingTheObjectFromCodeTeleportsTheBodyAndTheMotionIsWrittenBack) {
  SceneObject& ball = Ball("ball", {0, 0, 0}, Floating());
  RigidBody& body = *ball.Get<RigidBody>();
  body.SetVelocity({1, 0, 0});
  // A quarter turn per second, so the 50 frames below bring the ball round by exactly 90 degrees
  // while it moves 1 along x.
  body.SetAngularVelocity({0, glm::radians(90.0f), 0});
  scene.RunFrames(50);
  EXPECT_NEAR(ball.Position().x, 1, 1e-4f);
  // A quarter turn to the right about y: forward becomes +x.
  EXPECT_NEAR(glm::length(ball.Forward() - Vec3(1, 0, 0)), 0, 1e-3f);

  // Stops the spin so that the checks after the teleport concern the position alone.
  body.SetAngularVelocity({0, 0, 0});
  ball.SetPosition({10, 5, 0});
  scene.RunFrame();
  // The step runs from the new place, so the ball ends one step further on: 10 + 1 * 0.02. A body
  // that had kept its old pose would write it back and undo the move.
  EXPECT_NEAR(glm::length(ball.Position() - Vec3(10 + kStep, 5, 0)), 0, 1e-4f);
  EXPECT_NEAR(glm::length(body.Velocity() - Vec3(1, 0, 0)), 0, 1e-6f) << "velocities are kept";

  // Under a moved, turned parent the local pose is kept, so the world pose jumps.
  SceneObject& carrier = scene.Create("carrier");
  carrier.SetPosition({100, 0, 0});
  carrier.SetLocalRotation(platform::math::Euler(0, 90, 0));
  // Without a parent the local position is the world position, about (10.02, 5, 0). After the
  // reparenting the same numbers are read in the carrier's frame.
  const Vec3 local = ball.LocalPosition();
  ball.SetParent(&carrier);
  const Vec3 moved = ball.Position();
  EXPECT_NEAR(glm::length(moved - carrier.TransformPoint(local)), 0, 1e-4f);
  scene.RunFrame();
  // The velocity is kept in world axes: the ball still moves 0.02 along world x though its parent
  // is turned by 90 degrees. The new pose therefore has to be converted back through the parent.
  EXPECT_NEAR(glm::length(ball.Position() - (moved + Vec3(kStep, 0, 0))), 0, 1e-4f)
      << "the body continues from the new world pose, in world velocity";
}

TEST_F(PhysicsTest, ABodyIsInTheWorldOnlyWhileShownAndItsVelocitiesAreKept) {
  SceneObject& ball = Ball("ball", {0, 0, 0}, Floating());
  RigidBody& body = *ball.Get<RigidBody>();
  body.SetVelocity({1, 2, 3});  // before the first step
  body.SetAngularVelocity({0, 0, 4});
  scene.RunFrame();
  EXPECT_NEAR(glm::length(ball.Position() - Vec3(1, 2, 3) * kStep), 0, 1e-5f);
  // Ball and nothing else: the sphere adds no Bullet object of its own, as it is part of the body.
  EXPECT_EQ(BulletObjects(), 1);

  ball.SetShown(false);
  // No frame runs between the hiding and this count, so the removal has to happen at once. The
  // same holds for the return below.
  EXPECT_EQ(BulletObjects(), 0);
  EXPECT_EQ(body.Velocity(), Vec3(1, 2, 3));
  EXPECT_EQ(body.AngularVelocity(), Vec3(0, 0, 4));
  // Set while the body is out of the world. The value has to be stored, to be read back now and to
  // drive the first step after the ball is shown.
  body.SetVelocity({4, 0, 0});
  const Vec3 hiddenAt = ball.Position();
  scene.RunFrames(10);
  EXPECT_EQ(ball.Position(), hiddenAt);
  EXPECT_EQ(body.Velocity(), Vec3(4, 0, 0));

  ball.SetShown(true);
  EXPECT_EQ(BulletObjects(), 1);
  scene.RunFrame();
  EXPECT_NEAR(glm::length(ball.Position() - (hiddenAt + Vec3(4, 0, 0) * kStep)), 0, 1e-5f);

  // A force meant for a step the body did not take is dropped with it.
  body.AddForce({0, 1000, 0});
  ball.SetShown(false);
  // The force is still pending when the ball is hidden. Carried over, it would show up as upward
  // speed in the first step after the return.
  scene.RunFrames(2);
  ball.SetShown(true);
  scene.RunFrame();
  EXPECT_EQ(body.Velocity(), Vec3(4, 0, 0));
}

TEST_F(PhysicsTest, BodyShapeIsTheCompoundOfItsOwnAndDescendantColliders) {
  Floor();
  // The ball's radius is 0.25, so without its leg the drone would rest at that height.
  SceneObject& drone = Ball("drone", {0, 3, 0}, {}, 0.25f);
  // A leg one unit long once scaled, hanging below the ball: the drone stands on it.
  SceneObject& leg = drone.AddChild("leg");
  leg.SetLocalPosition({0, -1, 0});
  // The box is 0.5 high and scaled by 2, so it is 1 long. Centred 1 below the drone it reaches
  // down to -1.5, which is the height the drone stands at.
  leg.SetLocalScale({1, 2, 1});
  leg.Add<BoxCollider>(Vec3(0.5f, 0.5f, 0.5f));
  // A separate body under the drone: its collider is its own, not the drone's.
  SceneObject& passenger = drone.AddChild("passenger");
  // Relative to the drone at y = 3 this is world y = 0.5, from where the passenger drops until its
  // half height of 0.25 rests on the floor.
  passenger.SetLocalPosition({5, -2.5f, 0});
  // This body cuts the subtree: colliders from here down belong to the nearest body above them,
  // not to the drone's.
  passenger.Add<RigidBody>();
  passenger.Add<BoxCollider>(Vec3(0.5f, 0.5f, 0.5f));
  scene.RunFrames(150);
  EXPECT_EQ(BulletObjects(), 3) << "the floor and two bodies";
  EXPECT_NEAR(drone.Position().y, 1.5f, 0.03f);
  EXPECT_NEAR(passenger.Position().y, 0.25f, 0.03f);
  // The drone sinks by 1.5 while the passenger lands on its own; an unchanged x shows that the
  // parent doesn't drag it along.
  EXPECT_NEAR(passenger.Position().x, 5, 0.03f);

  // Hiding a child has to rebuild the body's shape while it is resting: the drone drops from 1.5
  // to its ball's 0.25.
  leg.SetShown(false);
  scene.RunFrames(150);
  EXPECT_NEAR(drone.Position().y, 0.25f, 0.03f) << "without its leg the drone sits on its ball";

  // A body added to an object whose collider was static takes the collider as its part.
  SceneObject& crate = scene.Create("crate");
  crate.SetPosition({-5, 3, 0});
  crate.Add<BoxCollider>(Vec3(1, 1, 1));
  scene.RunFrame();
  EXPECT_EQ(StaticShapes(), 2) << "the floor and the crate";
  // Adding the body late has to move the box from the static shapes into the body. If the static
  // copy stayed, the crate would start inside it and could not fall cleanly to the floor.
  crate.Add<RigidBody>();
  scene.RunFrames(150);
  EXPECT_EQ(StaticShapes(), 1) << "no static box left behind";
  EXPECT_EQ(BulletObjects(), 4) << "the floor and three bodies";
  EXPECT_NEAR(crate.Position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, TimeScaleZeroStepsNothing) {
  SceneObject& ball = Ball("ball", {0, 10, 0});
  ball.Get<RigidBody>()->SetVelocity({1, 0, 0});
  scene.RunFrames(5);
  // Taken after some real steps, with the ball moving and falling, so that a stray step would
  // change each of the three values.
  const auto steps = scene.StepCount();
  const Vec3 position = ball.Position();
  const Vec3 velocity = ball.Get<RigidBody>()->Velocity();
  Time::SetScale(0);
  // Frames still run at scale 0; it is the steps that stop. Equality is exact because nothing may
  // touch the pose in between.
  scene.RunFrames(30);
  EXPECT_EQ(scene.StepCount(), steps);
  EXPECT_EQ(ball.Position(), position);
  EXPECT_EQ(ball.Get<RigidBody>()->Velocity(), velocity);
}

// --- Triggers ----------------------------------------------------------------------------

TEST_F(PhysicsTest, FallingBallBeginsOnceAndStaysEveryStepInsideAndBothObjectsHearIt) {
  // Trigger shapes a ball of radius 0.5 falls straight through; it overlaps each while its centre
  // is within `reach` of the trigger's centre.
  struct Case {
    const char* name;
    Vec3 scale;
    // Half the trigger's height plus the ball's radius of 0.5.
    float reach;
  };
  // The capsule shows that its height includes the round ends: 3 / 2 + 0.5 = 2. The last sphere
  // takes its largest scale: 1 * 2 + 0.5 = 2.5. The scaled box gives 1 * 2 / 2 + 0.5 = 1.5.
  const Case cases[] = {
      {"box", {1, 1, 1}, 1.0f},              // 4 x 1 x 4
      {"scaled box", {4, 2, 4}, 1.5f},       // 1 x 1 x 1, scaled to 4 x 2 x 4
      {"capsule", {1, 1, 1}, 2.0f},          // radius 1, 3 high along y
      {"sphere", {1, 1, 1}, 1.5f},           // radius 1
      {"scaled sphere", {0.5f, 2, 1}, 2.5f}, // radius 1, scaled by its largest axis
  };
  struct Lane {
    SceneObject* ball;
    const Collider* ballSphere;
    const Collider* trigger;
    Ears* triggerEars;
    Ears* ballEars;
    float reach;
    // Whether the ball overlapped after the frame before; it decides if a 'B' or an 'S' is due
    // now.
    bool wasInside = false;
    int begins = 0, stays = 0;
  };
  std::vector<Lane> lanes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The lanes lie 100 apart, so a trigger can meet no ball but its own while one scene serves
    // them all.
    const float x = 100.0f * static_cast<float>(i);
    SceneObject& gate = scene.Create(c.name);
    gate.SetPosition({x, 0, 0});
    gate.SetLocalScale(c.scale);
    const Collider* trigger = nullptr;
    // The shape goes by the row's index, so a row moved or inserted in the table has to be matched
    // here. Rows 3 and 4 share the sphere and differ in scale.
    if (i == 0) trigger = &gate.Add<BoxCollider>(Vec3(4, 1, 4), Vec3{}, true);
    if (i == 1) trigger = &gate.Add<BoxCollider>(Vec3(1, 1, 1), Vec3{}, true);
    if (i == 2) trigger = &gate.Add<CapsuleCollider>(1.0f, 3.0f, Vec3{}, true);
    if (i >= 3) trigger = &gate.Add<SphereCollider>(1.0f, Vec3{}, true);
    Ears& triggerEars = gate.Add<Ears>();
    // Starts at y = 4, above the largest reach of 2.5, so that each lane begins with frames in
    // which nothing may be heard.
    SceneObject& ball = Ball("ball", {x, 4, 0});
    lanes.push_back({&ball, ball.Get<SphereCollider>(), trigger, &triggerEars, &ball.Add<Ears>(), c.reach});
  }

  for (int frame = 0; frame < 90; ++frame) {
    for (Lane& lane : lanes) {
      lane.triggerEars->heard.clear();
      lane.ballEars->heard.clear();
    }
    scene.RunFrame();
    for (Lane& lane : lanes) {
      const float y = lane.ball->Position().y;
      // Judged by the position after the frame, so the calls have to describe where the step
      // ended, not where it began.
      const bool inside = std::abs(y) < lane.reach;
      SCOPED_TRACE(testing::Message() << lane.trigger->Object().Name() << ", frame " << frame << ", y " << y);
      if (inside) {
        const char kind = lane.wasInside ? 'S' : 'B';
        // Demands exactly one call per side and frame, so a doubled report or an 'S' along with
        // the 'B' fails.
        EXPECT_THAT(lane.triggerEars->heard, ElementsAre(Heard{kind, lane.ballSphere}));
        EXPECT_THAT(lane.ballEars->heard, ElementsAre(Heard{kind, lane.trigger}));
        (lane.wasInside ? lane.stays : lane.begins)++;
      } else {
        EXPECT_THAT(lane.triggerEars->heard, IsEmpty());
        EXPECT_THAT(lane.ballEars->heard, IsEmpty());
      }
      lane.wasInside = inside;
    }
  }
  for (const Lane& lane : lanes) {
    SCOPED_TRACE(lane.trigger->Object().Name());
    EXPECT_EQ(lane.begins, 1);
    // The thinnest trigger, with reach 1, is crossed in about 0.23 s, some 11 steps, so more than
    // five stays are sure to fit.
    EXPECT_GT(lane.stays, 5);
    EXPECT_LT(lane.ball->Position().y, -lane.reach) << "the ball fell through";
  }
}

TEST_F(PhysicsTest, LeavingOrHidingEndsTheContactAndComingBackBeginsAgain) {
  SceneObject& gate = scene.Create("gate");
  gate.Add<BoxCollider>(Vec3(1, 1, 1), Vec3{}, true);
  Ears& ears = gate.Add<Ears>();
  SceneObject& ball = Ball("ball", {-2, 0, 0}, Floating(), 0.25f);
  RigidBody& body = *ball.Get<RigidBody>();

  // The ball covers 0.1 a frame and touches while its centre is within 0.5 + 0.25 of the gate's.
  // In 40 frames it goes from -2 to 2, so the trace starts and ends outside.
  body.SetVelocity({5, 0, 0});
  EXPECT_THAT(Trace(ears, 40), MatchesRegex("\\.+BS+\\.+"));
  body.SetVelocity({-5, 0, 0});
  // The second pass has to begin anew with one 'B'; a contact remembered from the first would show
  // as 'S'.
  EXPECT_THAT(Trace(ears, 40), MatchesRegex("\\.+BS+\\.+"));

  body.SetVelocity({0, 0, 0});
  // Placed right inside, without ever crossing the edge: the first overlapping step still counts
  // as a begin.
  ball.SetPosition({0, 0, 0});
  EXPECT_EQ(Trace(ears, 3), "BSS");
  ball.SetShown(false);
  EXPECT_EQ(Trace(ears, 3), "...") << "hidden objects get no contacts";
  ball.SetShown(true);
  EXPECT_EQ(Trace(ears, 2), "BS");
  ball.SetShown(false);  // hidden and shown again between two steps: still a new contact
  ball.SetShown(true);
  EXPECT_EQ(Trace(ears, 2), "BS");
}

TEST_F(PhysicsTest, HiddenTriggerReportsNothing) {
  SceneObject& gate = scene.Create("gate");
  // Hidden before it gets its collider, so the trigger is created in the hidden state and not
  // merely taken out later.
  gate.SetShown(false);
  gate.Add<BoxCollider>(Vec3(2, 2, 2), Vec3{}, true);
  Ears& gateEars = gate.Add<Ears>();
  SceneObject& ball = Ball("ball", {0, 0, 0}, Floating());
  Ears& ballEars = ball.Add<Ears>();

  EXPECT_EQ(Trace(gateEars, 5), ".....");
  // Nothing clears this list during the trace of the gate, so it covers all five frames.
  EXPECT_THAT(ballEars.heard, IsEmpty());
  gate.SetShown(true);
  EXPECT_EQ(Trace(gateEars, 3), "BSS");
  gate.SetShown(false);
  // The ball's ears are traced this time, so that both sides are seen to fall silent and to start
  // again.
  EXPECT_EQ(Trace(ballEars, 3), "...");
  gate.SetShown(true);
  EXPECT_EQ(Trace(ballEars, 2), "BS");
}

TEST_F(PhysicsTest, TriggerOnAChildOfAMovingBodyMovesWithItAndReports) {
  SceneObject& drone = Ball("drone", {0, 0, 0}, Floating());
  RigidBody& body = *drone.Get<RigidBody>();
  body.SetVelocity({30, 0, 0});  // racing speed: 0.6 a step
  Ears& droneEars = drone.Add<Ears>();
  SceneObject& prop = drone.AddChild("prop");
  prop.SetLocalPosition({0, 2, 0});
  // Half the pole's width and this radius give the 0.8 used below. Both centres are at y = 2, so
  // the distance along x decides alone.
  const Collider& propVolume = prop.Add<SphereCollider>(0.3f, Vec3{}, true);
  Ears& propEars = prop.Add<Ears>();
  // A pole at the propeller's height only: the drone's ball passes under it.
  SceneObject& pole = scene.Create("pole");
  pole.SetPosition({20, 2, 0});
  const Collider& poleBox = pole.Add<BoxCollider>(Vec3(1, 1, 1));
  Ears& poleEars = pole.Add<Ears>();

  bool wasInside = false;
  int begins = 0, stays = 0;
  for (int frame = 0; frame < 50; ++frame) {
    propEars.heard.clear();
    poleEars.heard.clear();
    scene.RunFrame();
    const float dx = prop.Position().x - 20;
    // The overlap is 1.6 wide and the prop moves 0.6 a frame, so at least two frames fall into it:
    // one begin and one stay or more.
    const bool inside = std::abs(dx) < 0.8f;  // half the pole plus the volume's radius
    SCOPED_TRACE(testing::Message() << "frame " << frame << ", dx " << dx);
    if (inside) {
      const char kind = wasInside ? 'S' : 'B';
      EXPECT_THAT(propEars.heard, ElementsAre(Heard{kind, &poleBox}));
      EXPECT_THAT(poleEars.heard, ElementsAre(Heard{kind, &propVolume}));
      (wasInside ? stays : begins)++;
    } else {
      EXPECT_THAT(propEars.heard, IsEmpty());
      EXPECT_THAT(poleEars.heard, IsEmpty());
    }
    wasInside = inside;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_GE(stays, 1);
  EXPECT_GT(drone.Position().x, 25);
  EXPECT_THAT(droneEars.heard, IsEmpty()) << "the drone's own ball touched nothing";
  // The pole is solid and the propeller's volume is not. Contact with it may not cost the drone
  // any of its speed.
  EXPECT_NEAR(body.Velocity().x, 30, 1e-4f) << "a trigger pushes nothing";
}

TEST_F(PhysicsTest, CollidersOfTheSameBodyNeverReportEachOther) {
  SceneObject& drone = Ball("drone", {0, 0, 0}, Floating());
  const Collider& ball = *drone.Get<SphereCollider>();
  const Collider& frame = drone.Add<BoxCollider>(Vec3(1, 1, 1), Vec3{}, true);
  Ears& droneEars = drone.Add<Ears>();
  SceneObject& prop = drone.AddChild("prop");
  prop.SetLocalPosition({0.3f, 0, 0});
  const Collider& propVolume = prop.Add<SphereCollider>(0.4f, Vec3{}, true);
  Ears& propEars = prop.Add<Ears>();
  prop.AddChild("guard").Add<BoxCollider>(Vec3(0.2f, 0.2f, 0.2f));
  // The spin carries the parts along through 20 steps, so the silence has to hold while they move
  // and not just at rest.
  drone.Get<RigidBody>()->SetAngularVelocity({0, 3, 0});
  scene.RunFrames(20);
  EXPECT_THAT(droneEars.heard, IsEmpty());
  EXPECT_THAT(propEars.heard, IsEmpty());
  drone.Get<RigidBody>()->SetAngularVelocity({0, 0, 0});
  // Undoes the turn so that the propeller is back at x = 0.3, where the stranger's volume around x
  // = 0.2 reaches it.
  drone.SetRotation(platform::math::Identity());

  // Another body's trigger over all of them is heard, with each of them.
  SceneObject& stranger = scene.Create("stranger");
  stranger.SetPosition({0.2f, 0, 0});
  stranger.Add<RigidBody>(Floating());
  const Collider& strangerVolume = stranger.Add<SphereCollider>(0.3f, Vec3{}, true);
  Ears& strangerEars = stranger.Add<Ears>();
  scene.RunFrames(3);
  for (const Heard& h : droneEars.heard) EXPECT_EQ(h.other, &strangerVolume);
  for (const Heard& h : propEars.heard) EXPECT_EQ(h.other, &strangerVolume);
  std::set<const Collider*> touched;
  for (const Heard& h : strangerEars.heard) touched.insert(h.other);
  const Collider* guard = prop.FindChild("guard")->Get<BoxCollider>();
  // The set mixes solids (ball and guard) with triggers (frame and propeller volume), so a trigger
  // is expected to report other triggers too.
  EXPECT_EQ(touched, (std::set<const Collider*>{&ball, &frame, &propVolume, guard}));
  // The list was empty before these three frames. The propeller and the guard are not in the sum
  // because their contacts go to their own objects.
  EXPECT_EQ(droneEars.heard.size(), 2u * 3u) << "ball and frame, three steps";
}

TEST_F(PhysicsTest, TheTriggerHearsWhichPartOfABodyTouchesIt) {
  SceneObject& body = scene.Create("body");
  body.Add<RigidBody>(Floating());
  Ears& bodyEars = body.Add<Ears>();
  SceneObject& left = body.AddChild("left");
  left.SetLocalPosition({-2, 0, 0});
  left.Add<BoxCollider>(Vec3(1, 1, 1));
  Ears& leftEars = left.Add<Ears>();
  SceneObject& right = body.AddChild("right");
  right.SetLocalPosition({2, 0, 0});
  const Collider& rightBall = right.Add<SphereCollider>(0.5f);
  Ears& rightEars = right.Add<Ears>();
  SceneObject& gate = scene.Create("gate");
  // The gate spans x from 2 to 3 and the right ball from 1.5 to 2.5, so they overlap. The left box
  // ends at -1.5, far from it.
  gate.SetPosition({2.5f, 0, 0});
  const Collider& gateBox = gate.Add<BoxCollider>(Vec3(1, 1, 1), Vec3{}, true);
  Ears& gateEars = gate.Add<Ears>();

  scene.RunFrame();
  EXPECT_THAT(gateEars.heard, ElementsAre(Heard{'B', &rightBall}));
  EXPECT_THAT(rightEars.heard, ElementsAre(Heard{'B', &gateBox}));
  EXPECT_THAT(leftEars.heard, IsEmpty());
  EXPECT_THAT(bodyEars.heard, IsEmpty()) << "the part's own object hears it, not the body's";
}

TEST_F(PhysicsTest, EachOfABodysTriggersReportsItsOwnContactsAndPushesNothing) {
  // Four volumes round a floating frame, as on the drone; a post under one of them at a time.
  const Vec3 corners[] = {{1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
  for (std::size_t touched = 0; touched < std::size(corners); ++touched) {
    SCOPED_TRACE(testing::Message() << "post under volume " << touched);
    // A new scene for each round, so that the contact starts with a 'B' each time and no post from
    // an earlier round is left standing.
    Scene local{std::make_unique<FixedFrameClock>(kStep)};
    SceneObject& drone = local.Create("drone");
    RigidBody& body = drone.Add<RigidBody>(Floating());
    drone.Add<BoxCollider>(Vec3(0.5f, 0.2f, 0.5f));
    Ears& frameEars = drone.Add<Ears>();
    std::vector<Ears*> volumeEars;
    std::vector<const Collider*> volumes;
    for (const Vec3& corner : corners) {
      SceneObject& volume = drone.AddChild("volume");
      volume.SetLocalPosition(corner);
      volumes.push_back(&volume.Add<SphereCollider>(0.3f, Vec3{}, true));
      volumeEars.push_back(&volume.Add<Ears>());
    }
    SceneObject& post = local.Create("post");
    // The post's top is at -0.5 + 0.3 = -0.2 and the volume's lowest point at -0.3, so they
    // overlap by 0.1. The other volumes are 2 or more away.
    post.SetPosition(corners[touched] - Vec3(0, 0.5f, 0));
    const Collider& postBox = post.Add<BoxCollider>(Vec3(0.4f, 0.6f, 0.4f));
    Ears& postEars = post.Add<Ears>();

    local.RunFrames(3);
    for (std::size_t v = 0; v < volumeEars.size(); ++v) {
      if (v == touched) {
        EXPECT_THAT(volumeEars[v]->heard, ElementsAre(Heard{'B', &postBox}, Heard{'S', &postBox}, Heard{'S', &postBox}));
      } else {
        EXPECT_THAT(volumeEars[v]->heard, IsEmpty()) << "volume " << v;
      }
    }
    // The post hears which volume touched it, not just that the drone did.
    EXPECT_THAT(postEars.heard, ElementsAre(Heard{'B', volumes[touched]}, Heard{'S', volumes[touched]},
                                            Heard{'S', volumes[touched]}));
    EXPECT_THAT(frameEars.heard, IsEmpty());
    // Exact equality: without gravity, even the smallest push from a contact would show in the
    // velocity.
    EXPECT_EQ(body.Velocity(), Vec3(0, 0, 0)) << "a trigger pushes nothing";
    EXPECT_EQ(drone.Position(), Vec3(0, 0, 0));
  }
}

TEST_F(PhysicsTest, ATriggerIgnoringATagNeverMeetsCollidersWithItWhileSolidOnesStillDo) {
  // A volume on a floating frame that passes gates' parts free, in a tagged bar, a tagged trigger
  // round the whole drone and a plain post at once.
  SceneObject& drone = Ball("drone", {0, 0, 0}, Floating(), 0.2f);
  const Collider& ball = *drone.Get<SphereCollider>();
  SceneObject& prop = drone.AddChild("prop");
  prop.SetLocalPosition({0, 2, 0});
  Collider& volume = prop.Add<SphereCollider>(0.5f, Vec3{}, true);
  // Set on the trigger's side; the colliders it ignores are picked by the tag of their object.
  volume.SetIgnoredTag("Gate");
  Ears& propEars = prop.Add<Ears>();
  SceneObject& bar = scene.Create("bar");
  bar.SetTag("Gate");
  // The bar's near face is at 0.6 - 0.2 = 0.4, inside the volume's radius of 0.5. The silence thus
  // comes from the tag and not from distance; the post mirrors it on the other side without a tag.
  bar.SetPosition({0.6f, 2, 0});
  bar.Add<BoxCollider>(Vec3(0.4f, 0.4f, 0.4f));
  Ears& barEars = bar.Add<Ears>();
  SceneObject& hole = scene.Create("hole");
  hole.SetTag("Gate");
  hole.SetPosition({0, 1, 0});
  // Spans y from -1 to 3, so the drone's ball at 0 and the volume at 2 are both inside it.
  hole.Add<BoxCollider>(Vec3(2, 4, 2), Vec3{}, true);
  Ears& holeEars = hole.Add<Ears>();
  SceneObject& post = scene.Create("post");
  post.SetPosition({-0.6f, 2, 0});
  const Collider& postBox = post.Add<BoxCollider>(Vec3(0.4f, 0.4f, 0.4f));

  // A solid ball told to ignore the tag still lands on a tagged deck.
  SceneObject& deck = scene.Create("deck");
  deck.SetTag("Gate");
  deck.SetPosition({20, -0.5f, 0});
  deck.Add<BoxCollider>(Vec3(4, 1, 4));
  SceneObject& faller = Ball("faller", {20, 1, 0});
  faller.Get<SphereCollider>()->SetIgnoredTag("Gate");

  scene.RunFrames(3);
  EXPECT_THAT(propEars.heard, ElementsAre(Heard{'B', &postBox}, Heard{'S', &postBox}, Heard{'S', &postBox}));
  EXPECT_THAT(barEars.heard, IsEmpty());
  // The bar and the post also stand inside the hole, but they are static like it and are not
  // expected in its list.
  EXPECT_THAT(holeEars.heard, ElementsAre(Heard{'B', &ball}, Heard{'S', &ball}, Heard{'S', &ball}))
      << "the hole hears the drone's ball, never the volume";
  scene.RunFrames(100);
  // The deck's top is at 0, so the ball rests at its radius of 0.5. Had the tag applied to solids,
  // the ball would have fallen through.
  EXPECT_NEAR(faller.Position().y, 0.5f, 0.05f) << "a solid collider meets everything";
}

TEST_F(PhysicsTest, ABodysTriggerMeetsEachPostItPassesAmongAThousandStaticColliders) {
  // Every static collider is a child of one compound: the pairs with its children come and go as
  // the body flies along a line of ten posts, with a thousand more far off.
  SceneObject& drone = Ball("drone", {0, 5, 0}, Floating(), 0.1f);
  drone.Get<RigidBody>()->SetVelocity({10, 0, 0});  // 0.2 a step
  SceneObject& prop = drone.AddChild("prop");
  prop.SetLocalPosition({0, -2, 0});
  prop.Add<SphereCollider>(0.1f, Vec3{}, true);
  Ears& ears = prop.Add<Ears>();
  for (int i = 0; i < 1000; ++i) {
    SceneObject& far = scene.Create("far post");
    // A grid of 40 by 25 that starts at z = 10: post 85 stands at x = 10, z = 14. The height is
    // that of the line, so the distance in z alone keeps these posts out of reach.
    far.SetPosition({static_cast<float>(i % 40) * 2, 3, 10 + static_cast<float>(i / 40) * 2});
    far.Add<BoxCollider>(Vec3(0.6f, 0.6f, 0.6f));
  }
  std::vector<const Collider*> line;
  for (int i = 1; i <= 10; ++i) {
    SceneObject& post = scene.Create("post");
    // At x = 2 to 20. The drone covers 24 in the 120 frames, so it passes the last one.
    post.SetPosition({static_cast<float>(i) * 2, 3, 0});
    line.push_back(&post.Add<BoxCollider>(Vec3(0.6f, 0.6f, 0.6f)));
  }
  std::vector<const Collider*> begun;
  std::map<const Collider*, int> stays;
  for (int frame = 0; frame < 120; ++frame) {
    ears.heard.clear();
    scene.RunFrame();
    // Contact lasts while the centres are within 0.3 + 0.1 of each other along x, so a free gap of
    // 1.2 lies between two posts.
    EXPECT_LE(ears.heard.size(), 1u) << "frame " << frame << ": the posts are 2 apart";
    // Begins go into a list, where order and repeats show, and stays into a count for each post.
    // The cast to void gives both branches the same type.
    for (const Heard& h : ears.heard) (h.kind == 'B' ? begun.push_back(h.other) : void(++stays[h.other]));
  }
  EXPECT_EQ(begun, line) << "each post of the line once, in order, and nothing else";
  // The contact is 0.8 wide at 0.2 a frame, which leaves room for at least two stays after the
  // begin.
  for (const Collider* post : line) EXPECT_GE(stays[post], 2);
}

TEST_F(PhysicsTest, TriggersMovedFromCodeAreFoundWhereTheyAreNow) {
  // A trigger without a body, moved and then carried by its parent.
  SceneObject& ball = Ball("ball", {0, 0, 0}, Floating());
  const Collider& ballSphere = *ball.Get<SphereCollider>();
  SceneObject& carrier = scene.Create("carrier");
  carrier.SetPosition({10, 0, 0});
  SceneObject& gate = carrier.AddChild("gate");
  gate.Add<BoxCollider>(Vec3(1, 1, 1), Vec3{}, true);
  Ears& gateEars = gate.Add<Ears>();
  EXPECT_EQ(Trace(gateEars, 3), "...");
  // Relative to the carrier at x = 10 this is world x = 0, right over the ball. The ball itself
  // never moves in this part.
  gate.SetLocalPosition({-10, 0, 0});
  EXPECT_EQ(Trace(gateEars, 2), "BS");
  EXPECT_THAT(gateEars.heard, ElementsAre(Heard{'S', &ballSphere}));
  // The gate's local position stays as it is; the parent alone takes it away, to world x = 10.
  carrier.SetPosition({20, 0, 0});
  EXPECT_EQ(Trace(gateEars, 2), "..");
  // Brings the gate to (0, 0.5, 0). Its lower face is at y = 0, so the ball of radius 0.5 still
  // reaches into it.
  carrier.SetPosition({10, 0.5f, 0});
  EXPECT_EQ(Trace(gateEars, 2), "BS");

  // A trigger on a body, moved on the body.
  SceneObject& drone = Ball("drone", {0, 30, 0}, Floating(), 0.2f);
  SceneObject& prop = drone.AddChild("prop");
  prop.SetLocalPosition({0, 2, 0});
  prop.Add<SphereCollider>(0.3f, Vec3{}, true);
  Ears& propEars = prop.Add<Ears>();
  SceneObject& post = scene.Create("post");
  // The drone's ball is at y = 30 and the post at 28, so moving the propeller from 2 above to 2
  // below puts it into the post.
  post.SetPosition({0, 28, 0});
  const Collider& postBox = post.Add<BoxCollider>(Vec3(1, 1, 1));
  EXPECT_EQ(Trace(propEars, 2), "..");
  prop.SetLocalPosition({0, -2, 0});
  EXPECT_EQ(Trace(propEars, 2), "BS");
  EXPECT_THAT(propEars.heard, ElementsAre(Heard{'S', &postBox}));
  // Moving a part of the body changes its shape, and that may not shift the body itself.
  EXPECT_EQ(drone.Position(), Vec3(0, 30, 0)) << "the trigger pushes nothing";
}

// Removing a child from a Bullet compound puts the last child into the freed slot, so indexes
// change as boxes are hidden. The probes show that a contact still names the right box, and the
// balls that the box is still solid where it was.
TEST_F(PhysicsTest, StaticCollidersShownAndHiddenInAnyOrderKeepTheirPlaceAndName) {
  // Static boxes in a row, each under a probe whose trigger touches it; a ball rests on each.
  constexpr int kBoxes = 5;
  std::vector<SceneObject*> boxes;
  std::vector<const Collider*> boxColliders;
  std::vector<Ears*> probes;
  std::vector<SceneObject*> balls;
  for (int i = 0; i < kBoxes; ++i) {
    const float x = 10.0f * static_cast<float>(i);
    SceneObject& box = scene.Create("box");
    box.SetPosition({x, -0.5f, 0});
    boxColliders.push_back(&box.Add<BoxCollider>(Vec3(2, 1, 2)));
    boxes.push_back(&box);
    SceneObject& probe = scene.Create("probe");
    // Inside the box, near its edge, and clear of the ball on the other half of the top.
    probe.SetPosition({x + 0.8f, -0.5f, 0});
    probe.Add<RigidBody>(Floating());
    probe.AddChild("volume").Add<SphereCollider>(0.3f, Vec3{}, true);
    probes.push_back(&probe.FindChild("volume")->Add<Ears>());
    balls.push_back(&Ball("ball", {x - 0.5f, 0.25f, 0}, {}, 0.25f));
  }
  // Runs 30 frames, 0.6 s, in which a ball that lost its box falls about 1.8. The probes are
  // cleared first, so what they heard belongs to this stage alone.
  auto check = [&](const char* when) {
    for (Ears* probe : probes) probe->heard.clear();
    scene.RunFrames(30);
    for (int i = 0; i < kBoxes; ++i) {
      SCOPED_TRACE(testing::Message() << when << ", box " << i);
      const bool shown = boxes[static_cast<std::size_t>(i)]->Shown();
      const std::vector<Heard>& heard = probes[static_cast<std::size_t>(i)]->heard;
      if (shown) {
        ASSERT_FALSE(heard.empty());
        // A contact that used a stale index would name a neighbour's collider here.
        for (const Heard& h : heard) EXPECT_EQ(h.other, boxColliders[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(balls[static_cast<std::size_t>(i)]->Position().y, 0.25f, 0.03f) << "the ball rests on it";
      } else {
        EXPECT_THAT(heard, IsEmpty());
        EXPECT_LT(balls[static_cast<std::size_t>(i)]->Position().y, 0.0f) << "the ball fell where it was";
      }
    }
  };
  check("all shown");
  // Box 1 goes before box 0, so the slots are freed out of order. Last comes the box at the end of
  // the row, which has none after it.
  boxes[1]->SetShown(false);
  boxes[0]->SetShown(false);
  check("two hidden");
  // Shown again: the ball there has fallen, so put it back on top first.
  balls[1]->SetPosition({9.5f, 0.25f, 0});
  // The ball still has the speed of its fall and would be driven into the box that comes back.
  balls[1]->Get<RigidBody>()->SetVelocity({0, 0, 0});
  boxes[1]->SetShown(true);
  boxes[kBoxes - 1]->SetShown(false);
  check("one back, the last hidden");
}

TEST_F(PhysicsTest, OnlyShapesThatTouchReportNotTheirBoundingBoxes) {
  // A 2 unit box turned 45 degrees about y: its bounding box reaches 1.41 along x and z.
  struct Case {
    Vec3 offset;
    float radius;
    bool touches;
  };
  // An offset of (a, 0, a) points straight at a face, and the gap is a * sqrt 2 - 1 - radius: 1.2
  // gives 1.70 - 1.3 = 0.40. In the case past the top edge the ball is 0.27 out from the face and
  // 0.2 above the top, 0.34 in all, just over its radius.
  const Case cases[] = {
      {{1.2f, 0, 1.2f}, 0.3f, false},    // off a face, 0.4 away, well inside the bounding box
      {{1.0f, 0, 1.0f}, 0.3f, false},    // 0.11 away
      {{0.75f, 0, 0.75f}, 0.3f, true},   // just into the face
      {{1.3f, 0, 0}, 0.3f, true},        // beside the corner that points along x
      {{1.3f, 0.9f, 0}, 0.3f, true},
      {{1.2f, 1.2f, 0.6f}, 0.3f, false}, // past the top edge, near the corner
      // 0.01 off the face: close enough for Bullet to keep a contact point, at a positive distance.
      {{1.4213f, 0, 1.4213f}, 1.0f, false},
      // One wholly inside the other.
      {{0.2f, -0.1f, 0}, 0.3f, true},
      {{0, 0.5f, 0}, 3.0f, true},
  };
  std::vector<Ears*> ears;
  std::vector<SceneObject*> gates;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Vec3 at(100.0f * static_cast<float>(i), 0, 0);
    SceneObject& gate = scene.Create("gate");
    gate.SetPosition(at);
    gate.SetLocalEulerAngles({0, 45, 0});
    gate.Add<BoxCollider>(Vec3(2, 2, 2), Vec3{}, true);
    ears.push_back(&gate.Add<Ears>());
    gates.push_back(&gate);
    Ball("ball", at + cases[i].offset, Floating(), cases[i].radius);
  }
  scene.RunFrames(3);

  // Bullet's broadphase paired each gate with its ball: only the narrow phase tells them apart.
  btBroadphasePairArray& pairs = PhysicsWorld::Of(scene).BulletWorld().getPairCache()->getOverlappingPairArray();
  int triggerPairs = 0;
  for (int k = 0; k < pairs.size(); ++k) {
    const auto* a = static_cast<const btCollisionObject*>(pairs[k].m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pairs[k].m_pProxy1->m_clientObject);
    // Bullet keeps the collision object in the proxy's client pointer. A pair counts when either
    // side is a trigger, as the order within a pair isn't fixed here.
    if (!a->hasContactResponse() || !b->hasContactResponse()) ++triggerPairs;
  }
  // Without this check the cases that expect silence could pass just because the pair was never
  // looked at closely.
  EXPECT_EQ(triggerPairs, static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(!ears[i]->heard.empty(), cases[i].touches);
  }
}

TEST_F(PhysicsTest, HandlersMayHideOrDestroyObjectsDuringTheDispatch) {
  // First on the gate: hides "hidden" and destroys "destroyed" the first time they touch it.
  struct Bouncer : Component {
    void OnTriggerBegin(Collider& other) override {
      SceneObject& object = other.Object();
      // Takes effect in the middle of the dispatch: the gate's other component and the ball's own
      // ears have not been called yet and are then skipped.
      if (object.Name() == "hidden") object.SetShown(false);
      if (object.Name() == "destroyed") GetScene().Destroy(object);
    }
  };
  // Writes outside its object, which is destroyed.
  struct OutsideEars : Component {
    // Points to a vector of the test, which outlives the component. A list inside the component
    // would be gone before it could be checked.
    std::vector<Heard>* heard;
    explicit OutsideEars(std::vector<Heard>& h) : heard(&h) {}
    void OnTriggerBegin(Collider& other) override { heard->push_back({'B', &other}); }
    void OnTriggerStay(Collider& other) override { heard->push_back({'S', &other}); }
  };
  SceneObject& gate = scene.Create("gate");
  // Added before the ears on the same gate, so it is called first. The expectation that the ears
  // miss the hidden ball depends on this order.
  gate.Add<Bouncer>();
  const Collider& gateBox = gate.Add<BoxCollider>(Vec3(4, 4, 4), Vec3{}, true);
  Ears& gateEars = gate.Add<Ears>();
  SceneObject& hidden = Ball("hidden", {-1, 0, 0}, Floating());
  Ears& hiddenEars = hidden.Add<Ears>();
  SceneObject& destroyed = Ball("destroyed", {1, 0, 0}, Floating());
  // After the frame this refers to a destroyed collider, so it may serve for its address alone.
  const Collider& destroyedBall = *destroyed.Get<SphereCollider>();
  std::vector<Heard> destroyedHeard;
  destroyed.Add<OutsideEars>(destroyedHeard);
  // Becomes empty when the object goes, so it can be asked safely after the frame, where the plain
  // reference no longer can.
  platform::Ref<SceneObject> destroyedRef(destroyed);

  scene.RunFrame();
  // Hidden before anything else heard it; a destroy waits for the end of the frame.
  EXPECT_THAT(gateEars.heard, ElementsAre(Heard{'B', &destroyedBall}));
  EXPECT_THAT(hiddenEars.heard, IsEmpty());
  EXPECT_THAT(destroyedHeard, ElementsAre(Heard{'B', &gateBox}));
  EXPECT_FALSE(destroyedRef);
  gateEars.heard.clear();
  scene.RunFrames(3);
  // Three further frames: neither the hidden ball nor the destroyed one may leave a contact behind
  // that goes on as a stay.
  EXPECT_THAT(gateEars.heard, IsEmpty());
}

// --- Cost --------------------------------------------------------------------------------

TEST_F(PhysicsTest, SteadySteppingAllocatesNothing) {
  struct Counter : Component {
    int stays = 0;
    void OnTriggerStay(Collider&) override { ++stays; }
  };
  Floor();
  SceneObject& resting = Ball("resting", {-3, 0.5f, 0});
  resting.AddChild("prop").Add<SphereCollider>(0.2f, Vec3(0, 0.5f, 0), true);
  Ball("inside", {3, 0.5f, 0});
  SceneObject& gate = scene.Create("gate");
  gate.SetPosition({3, 1, 0});
  // Holds the "inside" ball and also overlaps the floor. Just one stay per step is expected, so
  // the static floor does not count.
  gate.Add<BoxCollider>(Vec3(3, 3, 3), Vec3{}, true);
  Counter& counter = gate.Add<Counter>();
  scene.RunFrames(100);  // settled, every container at its size

  // Bullet allocates through its own hook, not operator new: count both.
  BulletAllocationCounter bullet;
  const long long bulletBefore = bullet.Count();
  // Proves the hook is in place: making a Bullet shape goes through Bullet's allocator and adds
  // exactly one. Otherwise two equal counts could mean that nothing is counted at all.
  delete new btSphereShape(1);
  EXPECT_EQ(bullet.Count(), bulletBefore + 1) << "the Bullet count is live";

  const int staysBefore = counter.stays;
  const long long before = AllocationCounter::Count();
  const long long bulletSteady = bullet.Count();
  scene.RunFrames(500);
  // Both counts are read before the first expectation, so what the test library allocates stays
  // out of the sum.
  const long long after = AllocationCounter::Count();
  const long long bulletAfter = bullet.Count();

  EXPECT_EQ(after, before);
  EXPECT_EQ(bulletAfter, bulletSteady);
  // Guards against a scene that costs nothing because nothing happens in it.
  EXPECT_EQ(counter.stays - staysBefore, 500) << "the contacts were dispatched every step";
}

}  // namespace

namespace {

// A ray down finds the first scenery below: the top of a block over the floor, of a turned block,
// of a ball and a post, the floor beside them; a trigger and a body in its way are no scenery, a
// block the ray starts in is passed through, and past the floor there is nothing.
TEST_F(PhysicsTest, ACastOnTheSceneryFindsTheFirstStaticColliderAndAllocatesNothing) {
  Floor();
  SceneObject& block = scene.Create("block");
  block.SetPosition({5, 1, 0});
  block.Add<BoxCollider>(Vec3(2, 2, 2));  // top at y = 2
  SceneObject& turned = scene.Create("turned");
  turned.SetPosition({10, 1, 0});
  // Turned about z, so an edge points up. Its height above the centre is half the diagonal of a 2
  // by 2 square, sqrt 2.
  turned.SetRotation(glm::angleAxis(glm::radians(45.0f), Vec3(0, 0, 1)));
  turned.Add<BoxCollider>(Vec3(2, 2, 2));  // its top corner at y = 1 + sqrt 2
  SceneObject& rock = scene.Create("rock");
  rock.SetPosition({-10, 1, 0});
  rock.Add<SphereCollider>(1.5f);  // top at y = 2.5
  SceneObject& post = scene.Create("post");
  post.SetPosition({0, 2, 10});
  post.Add<CylinderCollider>(0.5f, 4.0f);  // top at y = 4
  SceneObject& trigger = scene.Create("trigger");
  trigger.SetPosition({0, 4, 0});
  trigger.Add<BoxCollider>(Vec3(20, 1, 20), Vec3{}, true);
  Ball("ball", {-5, 3, 0}, Floating());
  // A frame so that the trigger and the ball are in the world too; otherwise they could not get in
  // a ray's way.
  scene.RunFrame();
  PhysicsWorld& world = PhysicsWorld::Of(scene);

  const struct {
    const char* what;
    Vec3 from, to;
    // Measured from `from`. The slope is met 0.5 beside the corner and so 0.5 lower, 9.5 - sqrt 2.
    // The ball is met 0.9 off its middle, at 1 + sqrt(2.25 - 0.81) = 2.2, so the ray runs 7.8.
    float distance;  // -1: nothing
  } cases[] = {
      {"the floor, through the trigger", {0, 10, 0}, {0, -100, 0}, 10},
      {"the block's top", {5, 10, 0}, {5, -100, 0}, 8},
      {"the floor, through the body", {-5, 10, 0}, {-5, -100, 0}, 10},
      {"the block's side, sideways", {0, 1, 0}, {10, 1, 0}, 4},
      {"the turned block's corner", {10, 10, 0}, {10, -100, 0}, 9 - std::sqrt(2.0f)},
      {"the turned block's slope", {10.5f, 10, 0}, {10.5f, -100, 0}, 9.5f - std::sqrt(2.0f)},
      {"the ball's top", {-10, 10, 0}, {-10, -100, 0}, 7.5f},
      {"the ball off its middle", {-10.9f, 10, 0}, {-10.9f, -100, 0}, 9 - std::sqrt(1.5f * 1.5f - 0.81f)},
      {"the post's top", {0, 10, 10}, {0, -100, 10}, 6},
      {"the floor, from inside the block", {5, 1, 0}, {5, -100, 0}, 1},
      {"short of the floor", {0, 10, 0}, {0, 1, 0}, -1},
      {"beside the floor", {30, 10, 0}, {30, -100, 0}, -1},
  };
  for (const auto& c : cases) {
    const std::optional<float> hit = world.CastOnScenery(c.from, c.to);
    if (c.distance < 0) {
      EXPECT_FALSE(hit.has_value()) << c.what;
    } else {
      // Has to stop the test when there is no hit, since the next line reads the value.
      ASSERT_TRUE(hit.has_value()) << c.what;
      EXPECT_NEAR(*hit, c.distance, 1e-3f) << c.what;
    }
  }

  // A block shown since the last step counts at once; one hidden, no more.
  SceneObject& roof = scene.Create("roof");
  roof.SetPosition({0, 7, 0});
  roof.Add<BoxCollider>(Vec3(4, 1, 4));  // underside at y = 6.5, top at 7.5
  // No frame runs after the roof is made, so the cast has to take in the change itself. The value
  // -1 stands for no hit and lies outside the tolerance.
  EXPECT_NEAR(world.CastOnScenery({0, 10, 0}, {0, -100, 0}).value_or(-1), 2.5f, 1e-3f);
  roof.SetShown(false);
  EXPECT_NEAR(world.CastOnScenery({0, 10, 0}, {0, -100, 0}).value_or(-1), 10, 1e-3f);
  roof.SetShown(true);
  scene.RunFrame();
  EXPECT_NEAR(world.CastOnScenery({0, 10, 0}, {0, -100, 0}).value_or(-1), 2.5f, 1e-3f);

  // Lets buffers that grow on first use reach their size before the counting starts.
  world.CastOnScenery({0, 10, 0}, {0, -100, 0});  // warm-up
  BulletAllocationCounter bullet;
  const long long before = AllocationCounter::Count();
  const long long bulletBefore = bullet.Count();
  // The starts vary, so the rays meet different things: the one from x = 0 ends on the roof, and
  // the one from x = 6 slants down to the block's top at about x = 5.56.
  for (int i = 0; i < 100; ++i) world.CastOnScenery({static_cast<float>(i % 7), 10, 0}, {0, -100, 0});
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_EQ(bullet.Count(), bulletBefore);
}

}  // namespace

namespace {

// --- The same world flies the same -----------------------------------------------------------

/// A box that falls tilted into a corner of three static boxes, bouncing off each, in a scene of
/// its own. `history` runs first: what was shown and hidden before, and in which order.
std::vector<Vec3> FallIntoACorner(const std::function<void(Scene&, std::vector<SceneObject*>&)>& history) {
  // A scene for each call, so that two runs share nothing but the numbers below.
  Scene scene{std::make_unique<FixedFrameClock>(kStep)};
  std::vector<SceneObject*> statics;
  // The floor's top is at y = 0 and the walls' inner faces are at x = -1 and z = -1. The box
  // starts inside that corner and is thrown towards it.
  const Vec3 centres[] = {{0, -0.5f, 0}, {-1.5f, 1, 0}, {0, 1, -1.5f}};
  const Vec3 sizes[] = {{6, 1, 6}, {1, 3, 6}, {6, 3, 1}};
  for (int i = 0; i < 3; ++i) {
    SceneObject& wall = scene.Create("wall" + std::to_string(i));
    wall.SetPosition(centres[i]);
    wall.Add<BoxCollider>(sizes[i]);
    // A second box wholly inside the first. It doesn't change the outer surface, but gives each
    // wall two shapes whose order could come out differently.
    wall.Add<BoxCollider>(sizes[i] * 0.5f, Vec3(0, 0.2f, 0));
    statics.push_back(&wall);
  }
  // Held still in the air, clear of the walls, while the history runs.
  SceneObject& box = scene.Create("box");
  box.SetPosition({-0.3f, 1.2f, -0.3f});
  box.SetRotation(platform::math::Euler(25, 40, 15));
  // With no gravity and no velocity the body hangs still however many frames a history runs. Runs
  // of different length therefore start the fall from the same state.
  RigidBody& body = box.Add<RigidBody>(Floating());
  box.Add<BoxCollider>(Vec3(0.6f, 0.4f, 0.8f));
  history(scene, statics);
  body.SetUseGravity(true);
  body.SetVelocity({-1, -2, -1.5f});
  std::vector<Vec3> path;
  for (int i = 0; i < 120; ++i) {
    scene.RunFrame();
    path.push_back(box.Position());
    // Two entries per frame, position then angles, so index 7 is the rotation after the fourth
    // frame.
    path.push_back(platform::math::EulerAngles(box.Rotation()));
  }
  return path;
}

TEST(PhysicsHistory, ABodyMovesTheSameWhicheverOrderTheSceneryWasShownInBefore) {
  const std::vector<Vec3> plain = FallIntoACorner([](Scene&, std::vector<SceneObject*>&) {});
  ASSERT_GT(std::abs(plain.back().x - plain.front().x) + std::abs(plain.back().z - plain.front().z), 0.01f)
      << "it moves";
  const struct {
    const char* name;
    std::function<void(Scene&, std::vector<SceneObject*>&)> history;
  } kHistories[] = {
      {"the walls shown again last first",
       [](Scene& scene, std::vector<SceneObject*>& walls) {
         for (SceneObject* wall : walls) wall->SetShown(false);
         scene.RunFrame();
         // Shows the walls in the order 2, 1, 0 with a step after each, so that they enter the
         // world one at a time and reversed.
         for (int i = 2; i >= 0; --i) {
           walls[static_cast<std::size_t>(i)]->SetShown(true);
           scene.RunFrame();
         }
       }},
      {"all scenery gone for a step, then back after the body",
       [](Scene& scene, std::vector<SceneObject*>& walls) {
         scene.RunFrame();
         for (SceneObject* wall : walls) wall->SetShown(false);
         scene.RunFrame();
         // No frame follows, so the first step of the fall is also the first one with the walls
         // back, and the body has been in the world longer than they have.
         for (SceneObject* wall : walls) wall->SetShown(true);
       }},
      {"another place shown and hidden in between",
       [](Scene& scene, std::vector<SceneObject*>& walls) {
         walls[0]->SetShown(false);
         SceneObject& elsewhere = scene.Create("elsewhere");
         // The rocks lie at x = 30 to 49, out of the box's reach. They come in while the floor is
         // hidden, so it returns among a changed set of static shapes.
         for (int i = 0; i < 20; ++i) elsewhere.AddChild("rock").Add<BoxCollider>(Vec3(1, 1, 1), Vec3(30.0f + i, 0, 0));
         scene.RunFrame();
         elsewhere.SetShown(false);
         walls[0]->SetShown(true);
       }},
  };
  for (const auto& h : kHistories) {
    SCOPED_TRACE(h.name);
    const std::vector<Vec3> path = FallIntoACorner(h.history);
    // The loop below indexes both paths together, so it must not run when the lengths differ.
    ASSERT_EQ(path.size(), plain.size());
    // The full size stands for no difference; otherwise this is the first entry that differs, and
    // half of it is the frame.
    std::size_t firstDifference = path.size();
    for (std::size_t i = 0; i < path.size() && firstDifference == path.size(); ++i) {
      // Compares the bytes, which is stricter than ==: 0 and -0 count as different. A tiny
      // deviation early on grows with each bounce, so no tolerance would be meaningful.
      if (std::memcmp(&path[i], &plain[i], sizeof(Vec3)) != 0) firstDifference = i;
    }
    EXPECT_EQ(firstDifference, path.size()) << "bit for bit";
  }
}

}  // namespace
