#include "world/area.h"

#include <gtest/gtest.h>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/in_work.h"
#include "world/start_position.h"

using platform::SceneObject;
using platform::Vec3;

namespace {

/// Adds a track of kind T named `name` under `parent`, with a start marker at `start`.
template <typename T>
SceneObject& AddTrack(SceneObject& parent, const char* name, const Vec3& start) {
  SceneObject& object = parent.AddChild(name);
  object.Add<T>().trackNumber = std::string(name);
  SceneObject& marker = object.AddChild("Start");
  marker.SetLocalPosition(start);
  marker.Add<StartPosition>();
  return object;
}

/// A place whose root holds T1, G (a group with T2, a hidden track and T3) and T4, and where T1
/// holds a nested track T1a. T4 is a race with one gate.
platform::ObjectTemplate NestedPlace(const char* placeName, bool showMenuCamera) {
  const std::string name = placeName;
  return [name, showMenuCamera](SceneObject& parent) -> SceneObject& {
    SceneObject& root = parent.AddChild(name);
    root.Add<FlyPlace>(name);
    SceneObject& cam = root.AddChild("mainMenuCamPosition");
    cam.SetLocalPosition({1, 2, 3});
    cam.SetShown(showMenuCamera);
    SceneObject& t1 = AddTrack<FreeFly>(root, "T1", {0, 1, 0});
    AddTrack<InWork>(t1, "T1a", {0, 1, 1});
    SceneObject& group = root.AddChild("G");
    AddTrack<FreeFly>(group, "T2", {0, 1, 2});
    AddTrack<FreeFly>(group, "Hidden", {0, 1, 3}).SetShown(false);
    AddTrack<InWork>(group, "T3", {0, 1, 4});
    SceneObject& t4 = AddTrack<CircuitRace>(root, "T4", {0, 1, 5});
    SceneObject& gate = t4.AddChild("Gate");
    t4.Get<CircuitRace>()->gates.emplace_back(gate.Add<Gate>());
    return root;
  };
}

std::vector<std::string> Names(const std::vector<Track*>& tracks) {
  std::vector<std::string> names;
  for (const Track* t : tracks) names.push_back(t->Object().Name());
  return names;
}

// Each test builds the game on places of its own.
class AreaTest : public testsupport::GameFixture {
 protected:
  bool BuildsInSetUp() override { return false; }
  /// Builds the game on these places and runs its first frame: the places are made and the
  /// main menu is open.
  void Start(std::vector<platform::ObjectTemplate> places) {
    BuildOn(std::move(places));
    Frames(1);
  }
};

TEST_F(AreaTest, CopiesEveryTemplateUnderItselfInOrderAtItsPose) {
  BuildOn({NestedPlace("A", true), NestedPlace("B", false)});
  SceneObject& areaObject = GetArea().Object();
  areaObject.SetPosition({5, -2, 7});
  areaObject.SetRotation(platform::math::Euler(0, 30, 0));
  EXPECT_TRUE(GetArea().FlyPlaces().empty()) << "the places are made at the area's start";
  Frames(1);

  ASSERT_EQ(GetArea().FlyPlaces().size(), 2u);
  EXPECT_EQ(Place(0).placeName, "A");
  EXPECT_EQ(Place(1).placeName, "B");
  for (std::size_t i = 0; i < 2; ++i) {
    const SceneObject& copy = Place(i).Object();
    EXPECT_EQ(copy.Parent(), &areaObject);
    EXPECT_EQ(&areaObject.Child(i), &copy) << "in template order";
    EXPECT_NEAR(glm::distance(copy.Position(), Vec3(5, -2, 7)), 0, 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(copy.Rotation(), areaObject.Rotation())), 1, 1e-6f);
  }
  // The main menu opened on the first place, whatever place is selected later.
  EXPECT_EQ(GetArea().CurrentFlyPlace(), &Place(0));
  Main().SelectedPlace = Place(1);
  GetArea().LoadFlyPlace();
  EXPECT_EQ(GetArea().CurrentFlyPlace(), &Place(0));
  EXPECT_EQ(Place(1).GetPreviewImageName(), "B");
}

TEST_F(AreaTest, CollectsShownTracksDepthFirstThenInitialisesAndHidesEach) {
  Start({NestedPlace("A", true), NestedPlace("B", false)});
  for (std::size_t i = 0; i < 2; ++i) {
    FlyPlace& place = Place(i);
    EXPECT_EQ(Names(place.Tracks), (std::vector<std::string>{"T1", "T1a", "T2", "T3", "T4"}))
        << "an object before its children, the nested T1a right after T1, the hidden track passed over";
    for (Track* track : place.Tracks) {
      EXPECT_FALSE(track->Object().ShownSelf()) << track->Object().Name();
      EXPECT_EQ(track->TrackInfoSaveName(), place.placeName + "_" + track->TrackName());
    }
  }
  EXPECT_EQ(Place(0).Tracks[0]->TrackInfoSaveName(), "A_Free fly");
  EXPECT_EQ(Place(0).Tracks[1]->TrackInfoSaveName(), "A_In work...");
  EXPECT_EQ(Place(1).Tracks[4]->TrackInfoSaveName(), "B_Circuit race T4");
  // The hidden track was never initialised.
  const Track* hidden = Place(0).Object().FindChild("G")->FindChild("Hidden")->Get<Track>();
  EXPECT_EQ(hidden->TrackInfoSaveName(), "");
}

TEST_F(AreaTest, TheMenuCameraPoseIsTheOneShownMarkerWhicheverPlaceIsAsked) {
  Start({NestedPlace("A", false), NestedPlace("B", true)});
  const SceneObject& marker = *Place(1).Object().FindChild("mainMenuCamPosition");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Place(i).MenuCamPosition().Position(), marker.Position());
    EXPECT_EQ(Place(i).MenuCamPosition().Rotation(), marker.Rotation());
  }
}

TEST_F(AreaTest, ANewGameShowsExactlyTheSelectedTrack) {
  Start({NestedPlace("A", true), NestedPlace("B", false)});
  auto shownTracks = [this] {
    std::vector<Track*> shown;
    for (Track* t : AllTracks()) {
      if (t->Object().Shown()) shown.push_back(t);
    }
    return shown;
  };
  Track& first = *Place(0).Tracks[2];   // T2 of A
  Track& second = *Place(0).Tracks[4];  // T4 of A
  Track& other = *Place(1).Tracks[3];   // T3 of B

  // Never shown before: its start marker is still found and the drone goes there.
  StartGame(first);
  EXPECT_EQ(shownTracks(), std::vector<Track*>{&first});
  EXPECT_NEAR(glm::distance(Drone().Object().Position(), Vec3(0, 1, 2)), 0, 1e-5f);

  StartGame(second);
  EXPECT_EQ(shownTracks(), std::vector<Track*>{&second});
  StartGame(second);
  EXPECT_EQ(shownTracks(), std::vector<Track*>{&second}) << "hidden by the new game, shown again";
  StartGame(other);
  EXPECT_EQ(shownTracks(), std::vector<Track*>{&other});
}

TEST_F(AreaTest, TrackKindsCarryTheirOwnTexts) {
  Start({NestedPlace("A", true)});
  const Track& free = *Place(0).Tracks[0];
  const Track& plug = *Place(0).Tracks[1];
  const Track& race = *Place(0).Tracks[4];
  EXPECT_EQ(free.TrackName(), "Free fly");
  EXPECT_EQ(free.TrackDescription(), "Just free flight, for fun and learning");
  EXPECT_FALSE(free.IsPlug());
  for (const std::string& text : {free.TrackInfo(), free.Timer(), free.RaceInfo(), free.FinishMessage()}) {
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(plug.TrackName(), "In work...");
  EXPECT_EQ(plug.TrackDescription(), "Our team is working on creating new tracks. Please come here later ;)");
  EXPECT_TRUE(plug.IsPlug());
  EXPECT_EQ(race.TrackName(), "Circuit race T4");
  EXPECT_EQ(race.TrackDescription(), "You need to fly 3 laps through all the gates");
  EXPECT_EQ(race.TrackInfo(), "best time:\n--:--:--");
  EXPECT_FALSE(race.IsPlug());
}

}  // namespace
