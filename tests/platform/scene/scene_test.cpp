/*
 * Pins down the order in which a scene calls its components' hooks, how real time turns into fixed
 * steps, and how objects are hidden, destroyed, searched and posed. Most lifecycle tests attach
 * components that append "name.hook" lines to a log owned by the test, run frames, and compare the
 * log with an exact sequence. The log is declared before the scene because components write to it
 * for as long as the scene lives. The pose tests instead compare cached world values with matrices
 * multiplied afresh from the local ones. Fixed clocks make the number of steps in a run
 * repeatable.
 */
#include "platform/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/scene/routine.h"
#include "platform/scene/time.h"
#include "support/recorder.h"

using platform::Component;
using platform::FixedFrameClock;
using platform::Ref;
using platform::Scene;
using platform::SceneObject;
using platform::Vec3;
using testing::ElementsAre;
using testsupport::Recorder;

namespace {

// A frame of 1/60 s is shorter than the 0.02 s step, so some frames run a step and some run none.
// Tests using this clock therefore filter the step lines out before comparing.
std::unique_ptr<FixedFrameClock> Frames60() { return std::make_unique<FixedFrameClock>(1.0 / 60.0); }

std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& hook) {
  std::vector<std::string> kept;
  for (const auto& line : log) {
    // Tests for the hook as a suffix. The length check comes first because the start position is
    // an unsigned difference: "a.step" with ".step" compares from 6 - 5 = 1, while a shorter line
    // would wrap around.
    if (line.size() < hook.size() || line.compare(line.size() - hook.size(), hook.size(), hook) != 0) {
      kept.push_back(line);
    }
  }
  return kept;
}

TEST(SceneLifecycle, LoadedSceneCreatesEverythingBeforeAnyStartAndHiddenObjectsWait) {
  std::vector<std::string> log;
  Scene scene(Frames60());
  {
    // Holds back creation until the batch goes out of scope, which is why the log is still empty
    // inside the block and filled right after it.
    Scene::Batch batch(scene);
    SceneObject& a = scene.Create("a");
    a.Add<Recorder>(log);
    SceneObject& hidden = scene.Create("hidden");
    hidden.SetShown(false);
    hidden.Add<Recorder>(log);
    scene.Create("b", &a).Add<Recorder>(log);
    EXPECT_TRUE(log.empty()) << "nothing is created while the scene is still being built";
  }
  // Each component is shown directly after its own creation, before the next one is created; the
  // hidden object leaves no entry.
  EXPECT_THAT(log, ElementsAre("a.create", "a.show", "b.create", "b.show"));

  log.clear();
  scene.RunFrame();
  EXPECT_THAT(Without(log, ".step"), ElementsAre("a.start", "b.start", "a.frame", "b.frame"));

  // An object shown for the first time later is created then, and started before its first update.
  log.clear();
  scene.FindIncludingHidden("hidden")->SetShown(true);
  EXPECT_THAT(log, ElementsAre("hidden.create", "hidden.show"));
  log.clear();
  scene.RunFrame();
  // The late object's start precedes every update of the frame, but its own update comes last:
  // updates follow the order of starting, not of creation, where it stood between the other two.
  EXPECT_THAT(Without(log, ".step"), ElementsAre("hidden.start", "a.frame", "b.frame", "hidden.frame"));
}

TEST(SceneLifecycle, ComponentsHiddenBeforeTheirStartStartOnceShownAgainInCreationOrder) {
  // What every track but the current one goes through: created, then hidden before its start.
  std::vector<std::string> log;
  Scene scene(Frames60());
  SceneObject& first = scene.Create("first");
  first.Add<Recorder>(log);
  SceneObject& second = scene.Create("second");
  second.Add<Recorder>(log);
  first.SetShown(false);
  second.SetShown(false);
  scene.RunFrames(3);
  // Three frames have passed without a start line, so a start that is due waits for as long as the
  // object is hidden.
  EXPECT_THAT(log, ElementsAre("first.create", "first.show", "second.create", "second.show", "first.hide",
                               "second.hide"));

  log.clear();
  // Shown in the reverse of creation order on purpose: the show lines follow these calls, while
  // the starts must still come out as first, then second.
  second.SetShown(true);
  first.SetShown(true);
  scene.RunFrame();
  EXPECT_THAT(Without(log, ".step"),
              ElementsAre("second.show", "first.show", "first.start", "second.start", "first.frame", "second.frame"));
  log.clear();
  scene.RunFrame();
  EXPECT_THAT(Without(log, ".step"), ElementsAre("first.frame", "second.frame"));
}

TEST(SceneLifecycle, HidingAParentHidesTheSubtreeAndShowingAgainDoesNotCreateOrStartAgain) {
  std::vector<std::string> log;
  Scene scene(Frames60());
  SceneObject& parent = scene.Create("p");
  parent.Add<Recorder>(log);
  SceneObject& child = scene.Create("c", &parent);
  child.Add<Recorder>(log);
  scene.RunFrame();
  log.clear();

  parent.SetShown(false);
  // Shown takes the ancestors into account, ShownSelf only the object's own flag. That flag stays
  // set while the parent is hidden, so showing the parent alone brings the child back.
  EXPECT_FALSE(child.Shown());
  EXPECT_TRUE(child.ShownSelf());
  scene.RunFrame();  // hidden objects get no updates
  parent.SetShown(true);
  scene.RunFrame();
  EXPECT_THAT(Without(log, ".step"), ElementsAre("p.hide", "c.hide", "p.show", "c.show", "p.frame", "c.frame"));
}

TEST(SceneLifecycle, FrameRunsStepsThenUpdatesThenRoutinesThenEndOfFrameThenDestroys) {
  std::vector<std::string> log;
  struct Probe : Component {
    std::vector<std::string>* log;
    int frames = 0;
    explicit Probe(std::vector<std::string>& l) : log(&l) {}
    // Both routines begin in the first frame and wait there for the next one, so their log lines
    // can appear only in the second frame.
    void OnStart() override {
      StartRoutine(Waiter(log, false));
      StartRoutine(Waiter(log, true));
    }
    void OnStep() override { log->push_back("step"); }
    void OnFrame() override {
      log->push_back("frame");
      // Asked for in the middle of the second frame, yet the routines of that frame still run: the
      // object is removed only after the end-of-frame ones.
      if (++frames == 2) GetScene().Destroy(Object());
    }
    void OnDestroy() override { log->push_back("destroy"); }
    // Static, with the log passed by pointer: the parameters are copied into the coroutine's own
    // frame, so the body never reads the component.
    static platform::Routine Waiter(std::vector<std::string>* log, bool endOfFrame) {
      co_await platform::NextFrame{};
      if (endOfFrame) {
        co_await platform::EndOfFrame{};
        log->push_back("end-of-frame routine");
      } else {
        log->push_back("routine");
      }
    }
  };
  // Frames of 0.04 s: two steps each, both before the update.
  Scene scene(std::make_unique<FixedFrameClock>(0.04));
  scene.Create("probe").Add<Probe>(log);
  scene.RunFrame();
  EXPECT_THAT(log, ElementsAre("step", "step", "frame")) << "a routine waiting for the next frame waits a frame";
  log.clear();
  scene.RunFrame();
  EXPECT_THAT(log, ElementsAre("step", "step", "frame", "routine", "end-of-frame routine", "destroy"));
}

TEST(SceneTime, FixedStepsFollowTheScaledTime) {
  struct Case {
    float scale;
    double frameSeconds;
    int frames;
    std::uint64_t steps;
  };
  // Expected steps are the whole 0.02 s steps that fit into the scaled time. For 1.75 game seconds
  // that is 87.5, so 87 run and the half step stays pending. In the last row three frames of 1 s
  // count as 3 x 1/3 = 1 s, giving 50 steps rather than 150.
  const Case cases[] = {
      {0.0f, 1.0 / 60.0, 120, 0},    // frozen: no steps at all
      {1.0f, 1.0 / 60.0, 60, 50},    // one real second of 0.02 s steps
      {1.75f, 1.0 / 60.0, 60, 87},   // 1.75 game seconds
      {1.0f, 1.0, 3, 50},            // each frame capped at 1/3 s
  };
  for (const Case& c : cases) {
    Scene scene(std::make_unique<FixedFrameClock>(c.frameSeconds));
    platform::Time::SetScale(c.scale);
    scene.RunFrames(c.frames);
    EXPECT_EQ(scene.StepCount(), c.steps) << "scale " << c.scale << ", frame " << c.frameSeconds;
  }
}

TEST(SceneTime, DeltaIsScaledInFramesAndTheFixedStepInsideSteps) {
  struct Probe : Component {
    // Starts at -1, which no delta here can equal, so a hook that is never called fails the test.
    float frameDelta = -1, stepDelta = -1, unscaled = -1;
    void OnStep() override { stepDelta = platform::Time::Delta(); }
    void OnFrame() override {
      frameDelta = platform::Time::Delta();
      unscaled = platform::Time::UnscaledDelta();
    }
  };
  Scene scene(std::make_unique<FixedFrameClock>(0.05));
  Probe& probe = scene.Create("p").Add<Probe>();
  platform::Time::SetScale(1.75f);
  // One frame of 0.05 s at scale 1.75 is 0.0875 game seconds, enough for four steps; the probe
  // keeps the delta seen in the last of them.
  scene.RunFrame();
  EXPECT_FLOAT_EQ(probe.frameDelta, 0.05f * 1.75f);
  EXPECT_FLOAT_EQ(probe.unscaled, 0.05f);
  // The scale changes how many steps run, not how long each one is.
  EXPECT_FLOAT_EQ(probe.stepDelta, 0.02f);
}

TEST(SceneObjects, HandlesReadEmptyOnceTheDestroyHasRunAtTheEndOfTheFrame) {
  std::vector<std::string> log;
  Scene scene(Frames60());
  SceneObject& parent = scene.Create("p");
  Recorder& childRecorder = scene.Create("c", &parent).Add<Recorder>(log);
  // Only these handles may be consulted after the frame that carries out the destroy; the plain
  // references above would then point to freed objects.
  Ref<SceneObject> parentRef(parent);
  Ref<Recorder> childComponent(childRecorder);
  scene.RunFrame();
  log.clear();

  scene.Destroy(parent);
  EXPECT_TRUE(parentRef) << "destroy is deferred to the end of the frame";
  EXPECT_TRUE(parent.IsDestroying());
  scene.RunFrame();
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childComponent);
  EXPECT_EQ(scene.Find("c"), nullptr);
  // The child goes with its parent. It still gets the update of the frame in which the destroy is
  // pending, and is hidden before it is destroyed.
  EXPECT_THAT(Without(log, ".step"), ElementsAre("c.frame", "c.hide", "c.destroy"));
  EXPECT_FALSE(Ref<SceneObject>()) << "an unset handle is empty too";
}

TEST(SceneObjects, ReparentingKeepsLocalValuesAndFindingSkipsHiddenObjects) {
  Scene scene(Frames60());
  SceneObject& camera = scene.Create("camera");
  camera.SetLocalPosition({10, 0, 0});
  camera.SetLocalRotation(platform::math::Euler(0, 90, 0));
  SceneObject& drone = scene.Create("drone");
  drone.SetLocalPosition({0, 0, 1});

  drone.SetParent(&camera);
  EXPECT_EQ(drone.LocalPosition(), Vec3(0, 0, 1));
  // Turned 90 degrees right: the camera's forward is world +x.
  EXPECT_NEAR(drone.Position().x, 11.0f, 1e-5f);
  EXPECT_NEAR(drone.Position().z, 0.0f, 1e-5f);

  // World values are converted through the parent's pose. The target lies 2 along world -z from
  // the camera, and after the 90 degree turn that is the camera's right, hence local x = 2.
  drone.SetPosition({10, 0, -2});
  EXPECT_NEAR(drone.LocalPosition().x, 2.0f, 1e-5f);
  EXPECT_NEAR(drone.Position().z, -2.0f, 1e-5f);

  EXPECT_EQ(scene.Find("drone"), &drone);
  camera.SetShown(false);
  EXPECT_EQ(scene.Find("drone"), nullptr);
  EXPECT_EQ(scene.FindIncludingHidden("drone"), &drone);
}

/// The world matrix composed from the root, the way a cache must agree with.
platform::Mat4 ComposedFromRoot(const SceneObject& object) {
  // Uses local matrices alone, so no cached world value can leak into the expectation. The
  // parent's matrix stands on the left because the object's own transform applies to a point
  // first.
  return object.Parent() ? ComposedFromRoot(*object.Parent()) * object.LocalMatrix() : object.LocalMatrix();
}

TEST(SceneObjects, CachedWorldPosesFollowEveryChangeAboveThem) {
  // Each change is made after the grandchild's pose was read (and cached).
  struct Case {
    const char* name;
    std::function<void(SceneObject& root, SceneObject& child, SceneObject& other)> change;
  };
  const Case cases[] = {
      {"root moved", [](SceneObject& root, SceneObject&, SceneObject&) { root.SetLocalPosition({1, 2, 3}); }},
      {"root turned", [](SceneObject& root, SceneObject&, SceneObject&) { root.SetLocalEulerAngles({10, 20, 30}); }},
      {"root scaled", [](SceneObject& root, SceneObject&, SceneObject&) { root.SetLocalScale({2, 1, 3}); }},
      {"child placed in world", [](SceneObject&, SceneObject& child, SceneObject&) { child.SetPosition({-4, 0, 9}); }},
      {"child turned in world",
       [](SceneObject&, SceneObject& child, SceneObject&) { child.SetRotation(platform::math::Euler(0, 45, 0)); }},
      {"child moved under another parent",
       [](SceneObject&, SceneObject& child, SceneObject& other) { child.SetParent(&other); }},
      {"child moved keeping its world pose",
       [](SceneObject&, SceneObject& child, SceneObject& other) { child.SetParentKeepWorld(&other); }},
      {"two changes between reads",
       [](SceneObject& root, SceneObject& child, SceneObject&) {
         // The first change already makes the grandchild's cached pose stale; the following two
         // arrive with no read in between and must not be lost.
         root.SetLocalPosition({0, 5, 0});
         child.SetLocalEulerAngles({0, 0, 90});
         root.SetLocalScale({0.5f, 0.5f, 0.5f});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(Frames60());
    SceneObject& root = scene.Create("root");
    root.SetLocalPosition({5, 0, 0});
    root.SetLocalEulerAngles({0, 90, 0});
    SceneObject& child = root.AddChild("child");
    child.SetLocalPosition({0, 1, 2});
    child.SetLocalScale({1, 2, 1});
    SceneObject& grandchild = child.AddChild("grandchild");
    grandchild.SetLocalPosition({0, 0, 1});
    grandchild.SetLocalEulerAngles({0, 0, 15});
    SceneObject& other = scene.Create("other");
    other.SetLocalPosition({0, -3, 7});
    other.SetLocalEulerAngles({30, 0, 0});

    // This read fills the cache. Without it the change would have nothing stale to leave behind,
    // and the checks below could pass with no invalidation at all.
    const platform::Mat4 before = grandchild.WorldMatrix();
    const std::uint64_t stamp = grandchild.PoseStamp();
    c.change(root, child, other);

    const platform::Mat4 expected = ComposedFromRoot(grandchild);
    EXPECT_NE(grandchild.WorldMatrix(), before) << "the case must move the grandchild";
    EXPECT_NE(grandchild.PoseStamp(), stamp);
    // An exact comparison of floats, so the cached matrix has to be multiplied in the same order
    // as in ComposedFromRoot.
    EXPECT_EQ(grandchild.WorldMatrix(), expected);
    // Matrices are stored by column, so element 3 is the translation column.
    EXPECT_EQ(grandchild.Position(), Vec3(expected[3]));
    EXPECT_EQ(grandchild.TransformPoint({1, 0, 0}), Vec3(expected * platform::Vec4(1, 0, 0, 1)));
    // Goes through the child's current parent rather than root, because two of the cases have
    // moved the child under the other object by now.
    const platform::Quat rotation = child.Parent()->Rotation() * child.LocalRotation() * grandchild.LocalRotation();
    EXPECT_LT(glm::length(platform::Vec4(grandchild.Rotation().x - rotation.x, grandchild.Rotation().y - rotation.y,
                                         grandchild.Rotation().z - rotation.z, grandchild.Rotation().w - rotation.w)),
              1e-6f);
    // World scale is the plain product of the scales down the chain, component by component;
    // rotations in between do not enter into it.
    EXPECT_EQ(grandchild.WorldScale(), child.Parent()->WorldScale() * child.LocalScale() * grandchild.LocalScale());
  }
}

TEST(SceneObjects, APoseStampStaysWhileNothingAboveMoves) {
  Scene scene(Frames60());
  SceneObject& root = scene.Create("root");
  SceneObject& child = root.AddChild("child");
  SceneObject& sibling = root.AddChild("sibling");
  (void)child.WorldMatrix();
  const std::uint64_t stamp = child.PoseStamp();
  sibling.SetLocalPosition({1, 0, 0});
  // Covers changes beside and below the sibling, neither of which lies on the path from the child
  // up to the root.
  sibling.AddChild("nephew").SetLocalPosition({0, 1, 0});
  (void)child.Position();
  EXPECT_EQ(child.PoseStamp(), stamp) << "a sibling's move is not the child's";
  root.SetLocalPosition({0, 0, 1});
  EXPECT_NE(child.PoseStamp(), stamp);
}

// A top-level object's position and rotation are read from its local values, with no matrix
// computed: they must be the world values all the same, and its stamp must still change with
// every move, also between two such reads.
TEST(SceneObjects, ATopLevelObjectReadsItsLocalPoseAndItsStampFollowsEveryMove) {
  Scene scene(Frames60());
  SceneObject& root = scene.Create("root");
  SceneObject& child = root.AddChild("child");
  child.SetLocalPosition({0, 1, 0});
  const struct {
    Vec3 position;
    Vec3 degrees;
    Vec3 scale;
  } poses[] = {{{1, 2, 3}, {10, 20, 30}, {1, 1, 1}}, {{-4, 0, 9}, {0, 90, 0}, {2, 2, 2}}, {{0, 0, 0}, {-30, 0, 5}, {1, 3, 1}}};
  // The stamp is taken again in every round, so each pose is compared with the one just before it.
  std::uint64_t stamp = root.PoseStamp();
  for (const auto& pose : poses) {
    root.SetLocalPosition(pose.position);
    root.SetLocalEulerAngles(pose.degrees);
    root.SetLocalScale(pose.scale);
    EXPECT_NE(root.PoseStamp(), stamp) << "moved since the last read";
    stamp = root.PoseStamp();
    const platform::Mat4 expected = ComposedFromRoot(root);
    EXPECT_EQ(root.Position(), Vec3(expected[3]));
    EXPECT_EQ(root.Rotation(), root.LocalRotation());
    EXPECT_EQ(root.WorldScale(), pose.scale);
    EXPECT_EQ(root.WorldMatrix(), expected);
    EXPECT_EQ(child.WorldMatrix(), ComposedFromRoot(child)) << "the child follows";
  }
  // Read only through the local values, then moved twice: each move is seen.
  (void)root.Position();
  stamp = root.PoseStamp();
  root.SetLocalPosition({5, 5, 5});
  (void)root.Position();
  // Only the position was read between the two moves, so the stamp cannot depend on the world
  // matrix having been computed in the meantime.
  EXPECT_NE(root.PoseStamp(), stamp);
  stamp = root.PoseStamp();
  root.SetLocalPosition({6, 5, 5});
  EXPECT_NE(root.PoseStamp(), stamp);
  EXPECT_EQ(child.WorldMatrix(), ComposedFromRoot(child));
}

// Placing a child in world space goes through its parent's inverse world matrix, worked out
// once per pose of the parent: each placement lands where it was asked, also after the parent
// (or one above it) moved, turned or was scaled in between.
TEST(SceneObjects, AChildPlacedInWorldSpaceLandsThereWhateverMovedAboveIt) {
  Scene scene(Frames60());
  SceneObject& root = scene.Create("root");
  SceneObject& parent = root.AddChild("parent");
  SceneObject& child = parent.AddChild("child");
  // The cases run in order on one tree and their changes add up. A target is repeated after some
  // changes so that a stale inverse shows: once the parent has moved by 3 along x, reusing the old
  // inverse would put the child at (-1, 0, 9) instead of (-4, 0, 9).
  const struct {
    const char* name;
    std::function<void()> change;
    Vec3 target;
  } cases[] = {
      {"still", [] {}, {1, 2, 3}},
      {"still again", [] {}, {-4, 0, 9}},
      {"parent moved", [&] { parent.SetLocalPosition({3, 0, 0}); }, {-4, 0, 9}},
      {"parent turned", [&] { parent.SetLocalEulerAngles({0, 90, 0}); }, {2, 2, 2}},
      {"root scaled", [&] { root.SetLocalScale({2, 2, 2}); }, {2, 2, 2}},
      {"root moved", [&] { root.SetLocalPosition({0, -5, 1}); }, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    child.SetPosition(c.target);
    const Vec3 placed = child.Position();
    // A tolerance is needed here because the target passes through the inverse and back, which
    // rounds; the matrix check after it is exact.
    EXPECT_LT(glm::length(placed - c.target), 1e-5f) << placed.x << ", " << placed.y << ", " << placed.z;
    EXPECT_EQ(child.WorldMatrix(), ComposedFromRoot(child));
  }
}

TEST(SceneLifecycle, OnlyComponentsThatOverrideAnUpdateGetItAndTheOrderHolds) {
  std::vector<std::string> log;
  struct Stepper : Component {
    std::vector<std::string>* log;
    explicit Stepper(std::vector<std::string>& l) : log(&l) {}
    void OnStep() override { log->push_back(Object().Name() + ".step"); }
  };
  struct Framer : Component {
    std::vector<std::string>* log;
    explicit Framer(std::vector<std::string>& l) : log(&l) {}
    void OnFrame() override { log->push_back(Object().Name() + ".frame"); }
  };
  // Overrides through its base only.
  struct LateFramer : Framer {
    using Framer::Framer;
  };
  // Overrides no hook. Placed between the other objects to show that such components neither log
  // nor disturb the order around them.
  struct Idle : Component {};
  Scene scene(std::make_unique<FixedFrameClock>(0.02));
  scene.Create("a").Add<Recorder>(log);
  scene.Create("idle").Add<Idle>();
  scene.Create("b").Add<Stepper>(log);
  scene.Create("idle").Add<Idle>();
  SceneObject& c = scene.Create("c");
  c.Add<LateFramer>(log);
  // Gets creation, showing and starting out of the way, so that the loop sees updates only. At
  // 0.02 s a frame each one holds a single step.
  scene.RunFrame();
  log.clear();
  for (int frame = 0; frame < 3; ++frame) {
    scene.RunFrame();
    EXPECT_THAT(log, ElementsAre("a.step", "b.step", "a.frame", "c.frame")) << "frame " << frame;
    log.clear();
  }
  // Hidden and shown again, and a component started later: still in start order.
  c.SetShown(false);
  // Started while c is hidden. Its step then takes the last place among the steps, and c gets its
  // old place back when it is shown again.
  scene.Create("d").Add<Stepper>(log);
  scene.RunFrame();
  log.clear();
  c.SetShown(true);
  scene.RunFrame();
  EXPECT_THAT(Without(log, ".show"), ElementsAre("a.step", "b.step", "d.step", "a.frame", "c.frame"));
}

TEST(SceneObjects, ComponentSearchesGoDepthFirstAndCanIncludeHiddenOnes) {
  struct Marker : Component {
    int id;
    explicit Marker(int i) : id(i) {}
  };
  Scene scene(Frames60());
  SceneObject& root = scene.Create("root");
  SceneObject& t1 = root.AddChild("t1");
  t1.Add<Marker>(1);
  SceneObject& group = root.AddChild("group");
  group.AddChild("t2").Add<Marker>(2);
  SceneObject& t3 = group.AddChild("t3");
  t3.Add<Marker>(3);
  t3.AddChild("nested").Add<Marker>(4);
  root.AddChild("t5").Add<Marker>(5);
  // Hides markers 3 and 4 together, since the nested object sits below t3.
  t3.SetShown(false);

  auto ids = [](const std::vector<Marker*>& markers) {
    std::vector<int> out;
    for (auto* m : markers) out.push_back(m->id);
    return out;
  };
  EXPECT_THAT(ids(root.GetAllInChildren<Marker>()), ElementsAre(1, 2, 5));
  EXPECT_THAT(ids(root.GetAllInChildren<Marker>(true)), ElementsAre(1, 2, 3, 4, 5));
  SceneObject& nested = *t3.FindChild("nested");
  // The search upwards begins at the object itself: it finds marker 4 although the parent carries
  // marker 3, and although both are hidden.
  EXPECT_EQ(nested.GetInParents<Marker>()->id, 4);
  EXPECT_EQ(root.GetInChildren<Marker>()->id, 1);
  // The group has no marker of its own, so the first one below it is returned.
  EXPECT_EQ(group.GetInChildren<Marker>()->id, 2);
}

TEST(SceneObjects, TemplatesBuildFreshTreesWhoseComponentsAreCreatedOnceComplete) {
  struct NeedsSibling : Component {
    bool sawSibling = false;
    // The sibling is added after this component, so it is found only if creation waits until the
    // template has built the whole tree.
    void OnCreate() override { sawSibling = Object().Parent()->FindChild("sibling") != nullptr; }
  };
  Scene scene(Frames60());
  SceneObject& container = scene.Create("container");
  // A template adds its tree below the given parent and returns the root of what it added. Nothing
  // is shared between calls, so two instances give the container two children.
  platform::ObjectTemplate item = [](SceneObject& parent) -> SceneObject& {
    SceneObject& root = parent.AddChild("item");
    root.AddChild("first").Add<NeedsSibling>();
    root.AddChild("sibling");
    return root;
  };
  SceneObject& a = scene.Instantiate(item, container);
  SceneObject& b = scene.Instantiate(item, container);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(container.ChildCount(), 2u);
  EXPECT_TRUE(a.FindChild("first")->Get<NeedsSibling>()->sawSibling);
}

}  // namespace
