/*
 * Checks an event's listener list from outside, by the order and number of calls a raise makes.
 * Listeners join as member functions, bare callbacks or callbacks tied to an owner, and leave by
 * member or by id. The first two tests use plain local listeners; the last two tie listeners to
 * components whose scene dies before the event does.
 */
#include "platform/scene/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/scene.h"

using platform::Event;
using testing::ElementsAre;

namespace {

struct Listener {
  std::vector<std::string>* log;
  std::string name;
  void OnValue(int v) { log->push_back(name + std::to_string(v)); }
};

TEST(Event, RaisesInJoiningOrderAndLeaveRemovesTheLastJoiningOfThatMember) {
  std::vector<std::string> log;
  Event<int> event;
  Listener a{&log, "a"}, b{&log, "b"};
  event.Raise(0);  // an empty list does nothing
  event.Join(&a, &Listener::OnValue);
  event.Join(&b, &Listener::OnValue);
  event.Join(&a, &Listener::OnValue);
  event.Raise(1);
  event.Leave(&a, &Listener::OnValue);
  event.Leave(&b, &Listener::OnValue);
  event.Leave(&b, &Listener::OnValue);  // not there any more: nothing happens
  event.Raise(2);
  EXPECT_THAT(log, ElementsAre("a1", "b1", "a1", "a2"));
}

TEST(Event, AListenerThatLeavesDuringTheRaiseStillGetsThatRaiseButNotTheNext) {
  std::vector<std::string> log;
  Event<> event;
  // Declared before the join because the callback captures it by reference: the id is assigned
  // only once Join returns, and the callback reads it later, during the raise.
  platform::ListenerId first = 0;
  first = event.Join([&] {
    log.push_back("first");
    event.Leave(first);
    event.Join([&] { log.push_back("joined during raise"); });
  });
  event.Join([&] { log.push_back("second"); });
  event.Raise();
  EXPECT_THAT(log, ElementsAre("first", "second"));
  log.clear();
  event.Raise();
  EXPECT_THAT(log, ElementsAre("second", "joined during raise"));
}

TEST(Event, SkipsListenersWhoseOwnerIsDestroyed) {
  struct Owner : platform::Component {
    int calls = 0;
    void Count(float) { ++calls; }
  };
  static Event<float> processWide;  // like a settings event that outlives scenes
  int survivor = 0;
  processWide.Join([&](float) { ++survivor; });
  {
    platform::Scene scene;
    Owner& owner = scene.Create("o").Add<Owner>();
    processWide.Join(&owner, &Owner::Count);
    processWide.Raise(1.0f);
    EXPECT_EQ(owner.calls, 1);
  }
  processWide.Raise(2.0f);  // the owner is gone: not called (sanitizers catch a call)
  EXPECT_EQ(survivor, 2);
  // The survivor callback refers to a local of this test while the static event lives on, so the
  // list must be emptied before returning.
  processWide.Clear();
}

TEST(Event, ALongLivedEventDropsTheListenersOfDestroyedOwnersAtItsNextJoinOrLeave) {
  struct Owner : platform::Component {
    int* calls = nullptr;
    // Counts through a pointer into the test, since the total has to outlast each round's owner.
    void Count() { ++*calls; }
  };
  static Event<> processWide;
  int calls = 0;
  // Scenes come and go (a test's game, rebuilt); each of their components joins the event both
  // ways, as a member function and as a callback it owns.
  for (int round = 0; round < 50; ++round) {
    platform::Scene scene;
    Owner& owner = scene.Create("o").Add<Owner>();
    owner.calls = &calls;
    processWide.Join(&owner, &Owner::Count);
    processWide.Join(&owner, [&calls] { ++calls; });
    processWide.Raise();
    EXPECT_EQ(processWide.ListenerCount(), 2u);
    // Two live listeners plus at most the two of the round before. If dead ones were kept, the
    // count would grow by two a round, up to 100.
    EXPECT_LE(processWide.HeldCount(), 4u) << "round " << round << ": the former rounds' listeners are dropped";
  }
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(processWide.ListenerCount(), 0u) << "the last owner is gone too";
  EXPECT_FALSE(processWide.HasListeners());
  processWide.Raise();
  EXPECT_EQ(calls, 100) << "a dead owner's listener is not called";

  int survivor = 0;
  const platform::ListenerId id = processWide.Join([&survivor] { ++survivor; });
  EXPECT_EQ(processWide.HeldCount(), 1u);
  processWide.Raise();
  EXPECT_EQ(survivor, 1);
  processWide.Leave(id);
  EXPECT_EQ(processWide.HeldCount(), 0u);
}

}  // namespace
