/*
 * Drives coroutines through a scene whose clock advances a fixed amount per frame, so resumptions
 * can be counted exactly. A routine is started by its component or directly on the shared main
 * scheduler, runs to its first wait, and continues as the scene runs frames. The scheduler's count
 * tells a routine that has ended from one that merely stopped advancing.
 */
#include "platform/scene/routine.h"

#include <gtest/gtest.h>

#include "platform/scene/scene.h"
#include "platform/scene/time.h"

using platform::Component;
using platform::FixedFrameClock;
using platform::Routine;
using platform::RoutineScheduler;
using platform::Scene;

namespace {

class RoutineTest : public testing::Test {
 protected:
  // The tests share the main scheduler, so a routine still waiting, such as the endless poll
  // below, would show up in a later test's count.
  void TearDown() override { RoutineScheduler::Main().StopAll(); }
};

struct Counter : Component {
  int ticks = 0;
  bool finished = false;
  Routine CountFrames(int limit) {
    // The tick comes before the wait: with limit 3 the start gives tick 1, two resumptions give 2
    // and 3, and a third leaves the loop and sets finished.
    while (ticks < limit) {
      ++ticks;
      co_await platform::EndOfFrame{};
    }
    finished = true;
  }
};

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWaitThenOncePerFrame) {
  Scene scene(std::make_unique<FixedFrameClock>());
  Counter& counter = scene.Create("c").Add<Counter>();
  counter.StartRoutine(counter.CountFrames(3));
  EXPECT_EQ(counter.ticks, 1);
  scene.RunFrames(5);
  EXPECT_EQ(counter.ticks, 3);
  EXPECT_TRUE(counter.finished);
  EXPECT_EQ(RoutineScheduler::Main().Count(), 0u);
}

TEST_F(RoutineTest, EndsForGoodWhenItsObjectIsHiddenAndIsNotResumedWhenShownAgain) {
  Scene scene(std::make_unique<FixedFrameClock>());
  Counter& counter = scene.Create("c").Add<Counter>();
  counter.StartRoutine(counter.CountFrames(100));
  scene.RunFrames(2);
  const int before = counter.ticks;
  counter.Object().SetShown(false);
  scene.RunFrames(2);
  counter.Object().SetShown(true);
  scene.RunFrames(5);
  EXPECT_EQ(counter.ticks, before);
  EXPECT_FALSE(counter.finished);
  EXPECT_EQ(RoutineScheduler::Main().Count(), 0u);
}

TEST_F(RoutineTest, ARoutineThatHidesItsOwnObjectEndsAtItsNextWait) {
  struct SelfHider : Component {
    int after = 0;
    Routine Run() {
      co_await platform::EndOfFrame{};
      Object().SetShown(false);  // like a countdown whose restart hides its own screen
      ++after;
      co_await platform::EndOfFrame{};
      ++after;
    }
  };
  Scene scene(std::make_unique<FixedFrameClock>());
  SelfHider& hider = scene.Create("h").Add<SelfHider>();
  hider.StartRoutine(hider.Run());
  scene.RunFrames(3);
  EXPECT_EQ(hider.after, 1);
  EXPECT_EQ(RoutineScheduler::Main().Count(), 0u);
}

TEST_F(RoutineTest, RealTimeWaitsRunOnWhileTheWorldIsFrozen) {
  int polls = 0;
  // A lambda coroutine reads its captures from the closure, so the closure is kept in a named
  // variable that lives through the frames run below.
  auto poll = [&]() -> Routine {
    for (;;) {
      ++polls;
      co_await platform::WaitRealSeconds{0.1};
    }
  };
  Scene scene(std::make_unique<FixedFrameClock>(0.01));
  platform::Time::SetScale(0);
  RoutineScheduler::Main().Start(poll(), nullptr);  // belongs to no object
  EXPECT_EQ(polls, 1);
  scene.RunFrames(100);  // one real second
  // One poll at the start plus one per 0.1 s over 100 frames of 0.01 s: 1 + 10.
  EXPECT_EQ(polls, 11);
  EXPECT_EQ(scene.StepCount(), 0u);
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutines) {
  Scene scene(std::make_unique<FixedFrameClock>());
  Counter& counter = scene.Create("c").Add<Counter>();
  counter.StartRoutine(counter.CountFrames(100));
  scene.Destroy(counter.Object());
  scene.RunFrame();
  EXPECT_EQ(RoutineScheduler::Main().Count(), 0u);
  scene.RunFrames(3);  // nothing left to resume into freed memory (sanitizers would tell)
}

}  // namespace
