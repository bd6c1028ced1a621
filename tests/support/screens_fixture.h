#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/object_template.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "support/game_fixture.h"

namespace platform {
class Widget;
}  // namespace platform
class Gate;

namespace testsupport {

/// The kinds of track a test place can hold.
enum class TrackKind { Race, Free, Plug };

/// A test place: flat ground, the menu camera's marker, and the given tracks in this tree order,
/// each with a start marker 1 unit above the ground at the place's origin. A race ("Circuit race"
/// + its position from 1) has one gate 10 units ahead whose hole the drone can be put through.
platform::ObjectTemplate TestPlace(std::string name, std::vector<TrackKind> tracks);

/// The whole game (GameFixture) for the screens: by default on one TestPlace "Meadow" with a
/// race, a free flight and a placeholder; addresses the game opens are only recorded; new games
/// are counted. Helpers drive it as a player does. Not for Rebuild: the handles below stay on the
/// first game.
class ScreensFixture : public GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override;
  void BeforeBuild() override;
  void SetUp() override;
  void TearDown() override;

  /// The screen component on a screen object of the manager.
  template <typename T>
  T& ScreenOf(const platform::Ref<platform::SceneObject>& screen) {
    T* component = screen ? screen->template Get<T>() : nullptr;
    EXPECT_NE(component, nullptr);
    return *component;
  }

  /// The tracks of the first place, in tree order.
  Track& TrackAt(std::size_t index);

  /// Puts the drone just behind the gate's opening for a frame, just past it for the next (a pass
  /// forwards), and back to where it was.
  void PassGate(Gate& gate);
  /// A tall wall touching the drone's right propellers, and full throttle until a propeller
  /// breaks (within a few frames). Returns the number of frames it took.
  int CrashIntoWall();
  /// Makes the rate screen due: first opened three days ago, never rated, 30 s of flight.
  void MakeRateScreenDue();

  platform::Scene* scene = nullptr;
  MainController* main = nullptr;
  /// Number of new games started since SetUp.
  int newGames = 0;
};

}  // namespace testsupport
