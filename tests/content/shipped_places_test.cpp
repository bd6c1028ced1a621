// The places the game ships with: they load, they hold what the game needs, and they are
// worth flying in. (That the races can be flown is shown by the end-to-end race tests.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "content/place_loader.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "support/game_fixture.h"
#include "world/area.h"
#include "world/circuit_race.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/hole.h"
#include "world/in_work.h"

using content::PlaceData;

namespace {

// The macro must be a string literal, since the compiler joins it with the text after it.
const char* kPlaces = DRONESIM_ASSET_DIR "/places";

// Counts an object and those below it by name. A hidden object ends the search for its whole
// branch, so a shown child under a hidden parent does not count.
int CountShownNamed(const platform::SceneObject& object, const std::string& name) {
  if (!object.Shown()) return 0;
  int count = object.Name() == name ? 1 : 0;
  for (std::size_t i = 0; i < object.ChildCount(); ++i) count += CountShownNamed(object.Child(i), name);
  return count;
}

TEST(ShippedPlaces, LoadAsMeadowHarbourAndHallEachWithRacesAndFreeFlight) {
  const content::PlaceLoadResult loaded = content::LoadPlaces(kPlaces);
  ASSERT_TRUE(loaded.Ok()) << loaded.error;
  ASSERT_EQ(loaded.places.size(), 3u);
  // The preview pictures are drawn for these names.
  EXPECT_EQ(loaded.places[0].name, "Meadow");
  EXPECT_EQ(loaded.places[1].name, "Harbour");
  EXPECT_EQ(loaded.places[2].name, "Hall");

  for (const PlaceData& place : loaded.places) {
    std::map<PlaceData::Track::Kind, int> kinds;
    for (const PlaceData::Track& track : place.tracks) {
      ++kinds[track.kind];
      EXPECT_TRUE(track.shown) << place.name;
      ASSERT_TRUE(track.start.has_value()) << place.name << " track " << track.number;
      EXPECT_GE(track.start->position.y, 0.5f) << place.name << " track " << track.number << ": start above ground";
    }
    EXPECT_GE(kinds[PlaceData::Track::Kind::Circuit], 3) << place.name;
    EXPECT_EQ(kinds[PlaceData::Track::Kind::Free], 1) << place.name;
    // The first track is the one the road of one race flies: the place's first race.
    EXPECT_EQ(place.tracks.front().kind, PlaceData::Track::Kind::Circuit) << place.name;
    EXPECT_EQ(place.tracks.front().number, "1") << place.name;

    // A world worth flying in: ground, a good deal of scenery, obstacles and colours.
    const auto& scenery = place.scenery;
    EXPECT_GE(std::count_if(scenery.begin(), scenery.end(),
                            [](const PlaceData::Primitive& p) { return p.kind == PlaceData::Primitive::Kind::Ground; }),
              1) << place.name;
    EXPECT_GE(scenery.size(), 25u) << place.name;
    EXPECT_GE(std::count_if(scenery.begin(), scenery.end(), [](const PlaceData::Primitive& p) { return p.solid; }), 15)
        << place.name;
    std::set<std::tuple<float, float, float>> colours;
    for (const PlaceData::Primitive& p : scenery) colours.insert({p.color.r, p.color.g, p.color.b});
    EXPECT_GE(colours.size(), 8u) << place.name;
  }
}

TEST(ShippedPlaces, TheHallIsIndoorsItsCeilingAboveEveryGateAndItsWallsRoundEveryRace) {
  const content::PlaceLoadResult loaded = content::LoadPlaces(kPlaces);
  ASSERT_TRUE(loaded.Ok()) << loaded.error;
  const PlaceData& hall = loaded.places.at(2);
  const auto ceiling = std::find_if(hall.scenery.begin(), hall.scenery.end(),
                                    [](const PlaceData::Primitive& p) { return p.name == "Ceiling"; });
  ASSERT_NE(ceiling, hall.scenery.end());
  const float underside = ceiling->pose.position.y - ceiling->size.y / 2;
  EXPECT_LT(underside, 12.0f) << "a low ceiling";
  const float halfX = ceiling->size.x / 2, halfZ = ceiling->size.z / 2;
  for (const PlaceData::Track& track : hall.tracks) {
    for (const PlaceData::Gate& g : track.gates) {
      EXPECT_LT(g.pose.position.y + g.height / 2 + 1.5f, underside) << "track " << track.number << ": room above";
      EXPECT_LT(std::abs(g.pose.position.x - ceiling->pose.position.x), halfX) << "track " << track.number;
      EXPECT_LT(std::abs(g.pose.position.z - ceiling->pose.position.z), halfZ) << "track " << track.number;
    }
  }
}

// What sets one circuit apart from another, gathered over its gates. The extremes start far out on
// the wrong side, so the first gate replaces them.
struct Course {
  std::size_t gates = 0;
  float lowest = 1e9f, highest = -1e9f;
  std::set<int> headings;  // whole degrees
  float smallestOpening = 1e9f;
};

/// A gate with a frame round its opening (a flag or a pylon has a pole to fly round instead).
bool Framed(const PlaceData::Gate& g) {
  return g.kind != PlaceData::Gate::Kind::Flag && g.kind != PlaceData::Gate::Kind::Pylon;
}

Course Describe(const PlaceData::Track& race) {
  Course c;
  c.gates = race.gates.size();
  for (const PlaceData::Gate& g : race.gates) {
    if (!Framed(g)) continue;
    c.lowest = std::min(c.lowest, g.pose.position.y);
    c.highest = std::max(c.highest, g.pose.position.y);
    c.headings.insert(static_cast<int>(std::lround(g.pose.rotation.y)) % 360);
    c.smallestOpening = std::min(c.smallestOpening, g.width * g.height);
  }
  return c;
}

/// The mean distance from one gate to the next round the loop.
float MeanLeg(const PlaceData::Track& race) {
  float sum = 0;
  for (std::size_t i = 0; i < race.gates.size(); ++i) {
    sum += glm::length(race.gates[i].pose.position - race.gates[(i + 1) % race.gates.size()].pose.position);
  }
  return sum / static_cast<float>(race.gates.size());
}

TEST(ShippedPlaces, CircuitRacesHaveVariedGatesAndEachPlaceABeginnerATechnicalAndAFastOne) {
  const content::PlaceLoadResult loaded = content::LoadPlaces(kPlaces);
  ASSERT_TRUE(loaded.Ok()) << loaded.error;
  int races = 0;
  for (const PlaceData& place : loaded.places) {
    std::vector<const PlaceData::Track*> circuits;
    for (const PlaceData::Track& track : place.tracks) {
      if (track.kind != PlaceData::Track::Kind::Circuit) continue;
      circuits.push_back(&track);
      const Course c = Describe(track);
      const std::string label = place.name + " race " + track.number;
      EXPECT_GE(c.gates, 6u) << label;
      EXPECT_LE(c.gates, 14u) << label;
      EXPECT_GE(c.highest - c.lowest, 1.0f) << label << ": gates at varied heights";
      EXPECT_GE(c.headings.size(), c.gates / 2) << label << ": gates at varied headings";
      for (const PlaceData::Gate& g : track.gates) {
        using Kind = PlaceData::Gate::Kind;
        if (g.kind == Kind::Dive) {
          // Lying flat, with room under it to come out of the dive.
          EXPECT_GE(g.pose.position.y, 2.0f) << label;
        } else if (Framed(g)) {
          // The opening's bottom clear of the ground, its top under the drone's height ceiling.
          const float half = g.kind == Kind::Ladder ? 0.5f * (g.openings * (g.height + g.thickness)) : g.height / 2;
          EXPECT_GE(g.pose.position.y - half, 0.5f) << label;
          EXPECT_LE(g.pose.position.y + half, 20.0f) << label;
        } else {
          // A pole standing on the ground, a drone's way round it beside it.
          EXPECT_EQ(g.pose.position.y, 0) << label;
          EXPECT_LE(g.height, 20.0f) << label;
        }
      }
    }
    races += static_cast<int>(circuits.size());
    ASSERT_GE(circuits.size(), 3u) << place.name;
    // The beginner's race has the widest gates, the technical one the most climbing and the
    // smallest gates, the fast one the longest legs: three different races.
    auto best = [&circuits](auto key) {
      return *std::max_element(circuits.begin(), circuits.end(),
                               [&key](const PlaceData::Track* a, const PlaceData::Track* b) { return key(*a) < key(*b); });
    };
    const PlaceData::Track* beginner = best([](const PlaceData::Track& t) { return Describe(t).smallestOpening; });
    const PlaceData::Track* technical = best([](const PlaceData::Track& t) {
      const Course c = Describe(t);
      return (c.highest - c.lowest) / c.smallestOpening;
    });
    const PlaceData::Track* fast = best(MeanLeg);
    EXPECT_EQ((std::set<const PlaceData::Track*>{beginner, technical, fast}).size(), 3u) << place.name;
    EXPECT_GE(MeanLeg(*fast), 25.0f) << place.name << ": long straights";
    EXPECT_GE(Describe(*beginner).smallestOpening, 12.0f) << place.name << ": wide gates";
  }
  EXPECT_GE(races, 9);
  std::set<PlaceData::Gate::Kind> kinds;
  for (const PlaceData& place : loaded.places) {
    for (const PlaceData::Track& track : place.tracks) {
      for (const PlaceData::Gate& g : track.gates) kinds.insert(g.kind);
    }
  }
  EXPECT_EQ(kinds.size(), std::size(PlaceData::Gate::kKinds)) << "every kind of gate is flown somewhere";
}

// Puts the shipped places into the fixture's game, so the tests below see them as built scene
// objects and not as loaded data.
class ShippedPlacesInGame : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }
};

TEST_F(ShippedPlacesInGame, TheSceneShowsExactlyOneMenuCameraMarkerAndItIsTheFirstPlaces) {
  int shown = 0;
  for (std::size_t i = 0; i < GetScene().RootCount(); ++i) shown += CountShownNamed(GetScene().Root(i), "mainMenuCamPosition");
  EXPECT_EQ(shown, 1);
  const platform::SceneObject* marker = GetScene().Find("mainMenuCamPosition");
  ASSERT_NE(marker, nullptr);
  // Looking up from the marker shows which place owns it; the name alone would not tell, as it is
  // the same for both places.
  EXPECT_EQ(marker->GetInParents<FlyPlace>(), &Place(0));
  // The second place shows no marker of its own, yet its menu camera position must agree with the
  // first place's marker.
  EXPECT_EQ(Place(1).MenuCamPosition().Position(), marker->Position());
}

TEST_F(ShippedPlacesInGame, EveryTrackIsCollectedKeyedAndEveryGateIsComplete) {
  content::PlaceLoadResult loaded = content::LoadPlaces(kPlaces);
  ASSERT_TRUE(loaded.Ok()) << loaded.error;
  std::set<std::string> keys;
  for (std::size_t p = 0; p < loaded.places.size(); ++p) {
    FlyPlace& place = Place(p);
    ASSERT_EQ(place.Tracks.size(), loaded.places[p].tracks.size()) << place.placeName;
    for (Track* track : place.Tracks) {
      EXPECT_TRUE(keys.insert(track->TrackInfoSaveName()).second) << track->TrackInfoSaveName();
      EXPECT_TRUE(track->HasStartPosition()) << track->TrackInfoSaveName();
      auto* race = dynamic_cast<CircuitRace*>(track);
      if (!race) continue;
      for (const platform::Ref<Gate>& gate : race->gates) {
        ASSERT_TRUE(gate);
        const platform::SceneObject* hole = gate->Object().FindChild("Hole");
        ASSERT_NE(hole, nullptr);
        EXPECT_EQ(hole->Get<Hole>()->gate.Get(), gate.Get());
        EXPECT_TRUE(hole->Get<platform::BoxCollider>()->IsTrigger());
      }
    }
  }
  EXPECT_TRUE(keys.count("Meadow_Circuit race 1"));
  EXPECT_TRUE(keys.count("Harbour_Circuit race 1"));
  EXPECT_TRUE(keys.count("Meadow_Free fly"));
  EXPECT_TRUE(keys.count("Harbour_In work..."));
  for (const char* place : {"Meadow", "Harbour", "Hall"}) {
    for (const char* race : {"_Circuit race 1", "_Circuit race 2", "_Circuit race 3"}) {
      EXPECT_TRUE(keys.count(std::string(place) + race)) << place << race;
    }
  }
}

// Only a flight through a gate along its forward counts, so every shipped gate faces along its
// course: the way from the gate before it (the start marker too, for the first gate on the first
// lap) leads in through its back, and the way on to the next leaves through its front.
TEST_F(ShippedPlacesInGame, EveryGateFacesAlongItsCourse) {
  int races = 0;
  for (FlyPlace* place : GetArea().FlyPlaces()) {
    for (Track* track : place->Tracks) {
      auto* race = dynamic_cast<CircuitRace*>(track);
      if (!race) continue;
      ++races;
      const std::size_t n = race->gates.size();
      auto at = [&](std::size_t i) { return race->gates[i % n]->OpeningCentre(); };
      for (std::size_t i = 0; i < n; ++i) {
        const platform::Vec3 forward = race->gates[i]->Object().Forward();
        // A dive gate is flown through downwards, whichever way it is reached from.
        if (forward.y < -0.7f) continue;
        std::vector<platform::Vec3> from{at(i + n - 1)};
        if (i == 0) from.push_back(track->StartPosition().Position());
        for (const platform::Vec3& before : from) {
          EXPECT_GT(glm::dot(forward, glm::normalize(at(i) - before)), 0.5f)
              << track->TrackInfoSaveName() << " gate " << i + 1 << ": flown into from behind";
        }
        EXPECT_GT(glm::dot(forward, glm::normalize(at(i + 1) - at(i))), 0.5f)
            << track->TrackInfoSaveName() << " gate " << i + 1 << ": left through its front";
      }
    }
  }
  EXPECT_EQ(races, 9);
}

TEST_F(ShippedPlacesInGame, AtEveryStartMarkerTheDroneSettlesOnItsFeetAndRevsWithNoPropellerTouching) {
  int contacts = 0;
  Props().HealthUpdate.Join([&contacts](float, float, float, float) { ++contacts; });
  int started = 0;
  for (Track* track : AllTracks()) {
    if (dynamic_cast<InWork*>(track)) continue;  // a placeholder cannot be started
    SCOPED_TRACE(track->TrackInfoSaveName());
    ++started;
    StartGame(*track);
    SettleFrame();
    contacts = 0;  // the new game's repair reports once
    SetSticks(platform::Vec2(0, StickForThrottle(0)));
    RealSeconds(1.5);  // dropped at the marker at rest, it lands on what is below
    EXPECT_LT(glm::length(Body().Velocity()), 0.02f) << "at rest";
    EXPECT_GT(platform::math::Up(Drone().Object().Rotation()).y, 0.999f) << "level";
    EXPECT_LT(Drone().Object().Position().y, track->StartPosition().Position().y - 0.5f) << "on the ground";
    SetSticks(platform::Vec2(0, StickForThrottle(0.6f)));  // revs, too little to lift off
    RealSeconds(0.5);
    EXPECT_EQ(contacts, 0) << "a propeller touched the ground";
  }
  EXPECT_EQ(started, 12) << "three races and a free flight in each of three places";
}

}  // namespace
