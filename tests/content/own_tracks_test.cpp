// A pilot's own track files: written whole and read back, added after the shipped tracks of their
// place, and every damaged or hostile file listed as broken with a clear fault, nothing else lost.

#include "content/own_tracks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "content/place_loader.h"
#include "support/temp_folder.h"

using content::OwnTracks;
using content::PlaceData;
namespace fs = std::filesystem;

namespace {

// The three gates are of different kinds because each kind carries fields of its own: the flag has
// a side and a reach, the ladder a count of openings and the one that counts.
PlaceData::Track Race() {
  PlaceData::Track t;
  t.kind = PlaceData::Track::Kind::Circuit;
  t.number = "x";
  t.start = PlaceData::Pose{{0, 1, -5}, {0, 0, 0}};
  PlaceData::Gate a;
  a.pose.position = {0, 2.5f, 10};
  a.width = 3.5f;
  a.height = 2.6f;
  PlaceData::Gate b;
  b.kind = PlaceData::Gate::Kind::Flag;
  b.pose = {{20, 0, 20}, {0, 90, 0}};
  b.height = 4;
  b.side = PlaceData::Gate::Side::Right;
  // A reach left out is read as 6, so 5 shows that the value itself came back from the file and
  // not the default.
  b.reach = 5;
  PlaceData::Gate c;
  c.kind = PlaceData::Gate::Kind::Ladder;
  c.pose = {{0, 4, 30}, {0, 270, 0}};
  c.width = 3;
  c.height = 2;
  // The opening that counts is numbered from 1, the lowest, up to the count of openings, so 3 of 3
  // is the top one and the last value allowed.
  c.openings = 3;
  c.opening = 3;
  t.gates = {a, b, c};
  return t;
}

// Harbour stands second on purpose: a track whose place is unknown lands in the first, so one that
// arrives in Harbour was put there by its place name.
std::vector<PlaceData> Places() {
  std::vector<PlaceData> places(2);
  places[0].name = "Meadow";
  places[1].name = "Harbour";
  for (PlaceData& p : places) {
    PlaceData::Track shipped;
    shipped.kind = PlaceData::Track::Kind::Circuit;
    shipped.number = "1";
    p.tracks.push_back(shipped);
  }
  return places;
}

// Binary mode keeps the byte count exact for the size check. The unnamed stream closes at the end
// of the statement, so the file is complete on disk before the next call reads it.
void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(OwnTracks, ASavedTrackIsReadBackWholeAndAddedAfterTheShippedOnesOfItsPlace) {
  testsupport::TempFolder folder("own-tracks");
  std::string error;
  ASSERT_TRUE(OwnTracks::Save(folder.Path(), "Harbour", "Quay loop", Race(), error)) << error;
  EXPECT_TRUE(fs::exists(folder.Path() / "Quay loop.json"));
  // Written whole, through a temporary file renamed over it: nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

  std::vector<PlaceData> places = Places();
  OwnTracks::AddTo(places, folder.Path());
  ASSERT_EQ(places[0].tracks.size(), 1u);
  ASSERT_EQ(places[1].tracks.size(), 2u);
  const PlaceData::Track& own = places[1].tracks[1];
  EXPECT_EQ(own.ownName, "Quay loop");
  EXPECT_TRUE(own.brokenFile.empty());
  const PlaceData::Track race = Race();
  ASSERT_EQ(own.gates.size(), race.gates.size());
  for (std::size_t i = 0; i < race.gates.size(); ++i) {
    EXPECT_EQ(own.gates[i].kind, race.gates[i].kind) << i;
    EXPECT_EQ(own.gates[i].pose.position, race.gates[i].pose.position) << i;
    EXPECT_EQ(own.gates[i].pose.rotation, race.gates[i].pose.rotation) << i;
    // Exact equality is meant: 2.6f has no exact decimal twin, so it comes back the same only if
    // the file holds enough digits.
    EXPECT_EQ(own.gates[i].height, race.gates[i].height) << i;
  }
  EXPECT_EQ(own.gates[1].side, PlaceData::Gate::Side::Right);
  EXPECT_EQ(own.gates[1].reach, 5);
  EXPECT_EQ(own.gates[2].opening, 3);
  EXPECT_EQ(own.start->position, race.start->position);
}

TEST(OwnTracks, ANameThatCouldLeaveTheFolderOrIsTakenIsRefusedAndNothingIsWritten) {
  testsupport::TempFolder folder("own-tracks");
  // A copy, because the vector returned by Places() is gone after this statement.
  PlaceData meadow = Places()[0];
  // Save and SaveFault must both refuse each name, so a caller can show the fault before trying to
  // save. The fourth name is empty, and "x\\y" holds a single backslash.
  for (const char* name : {"../escape", "a/b", "..", "", " lead", "x\\y", "tab\there",
                           "a name far too long to be a track's name, really"}) {
    std::string error;
    EXPECT_FALSE(OwnTracks::Save(folder.Path(), "Meadow", name, Race(), error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_FALSE(OwnTracks::SaveFault(meadow, name, Race()).empty()) << name;
  }
  // Checked once after all the names: a track or a leftover temporary file from any of the
  // attempts would show here.
  EXPECT_TRUE(fs::is_empty(folder.Path()));
  EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "escape.json"));
  // The shipped track stores only its kind and the number "1"; the name it blocks, "Circuit race
  // 1", is made from the two.
  EXPECT_EQ(OwnTracks::SaveFault(meadow, "Circuit race 1", Race()), "\"Circuit race 1\" is the name of a track of Meadow already");
  PlaceData::Track one = Race();
  one.gates.resize(1);
  EXPECT_EQ(OwnTracks::SaveFault(meadow, "Short", one), "a race needs at least two gates (or make it a free flight)");
  PlaceData::Track free = one;
  free.kind = PlaceData::Track::Kind::Free;
  free.gates.clear();
  // An empty text means no fault. The same track with one gate was refused as a circuit; as a free
  // flight it needs none.
  EXPECT_EQ(OwnTracks::SaveFault(meadow, "Roam", free), "");
}

TEST(OwnTracks, DamagedOrHostileFilesAreListedAsBrokenWithTheFaultAndTheGoodOnesStillCount) {
  testsupport::TempFolder folder("own-tracks");
  std::string error;
  ASSERT_TRUE(OwnTracks::Save(folder.Path(), "Meadow", "Good", Race(), error)) << error;
  const std::string good = content::TrackFileText("Meadow", "Good", Race());
  // Parses the good text anew on each call, so changes never pile up and each file has just the
  // fault given to it.
  auto with = [&good](const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json file = nlohmann::json::parse(good);
    change(file);
    return file.dump(1);
  };
  // The name is changed along with the file name, since a name that differs from its file is a
  // fault too and could be reported in place of the width.
  WriteText(folder.Path() / "Bad width.json", with([](nlohmann::json& f) {
              f["name"] = "Bad width";
              f["track"]["gates"][0]["width"] = -1;
            }));
  WriteText(folder.Path() / "Escape.json", with([](nlohmann::json& f) { f["name"] = "../../evil"; }));
  WriteText(folder.Path() / "Elsewhere.json", with([](nlohmann::json& f) {
              f["name"] = "Elsewhere";
              // The two trailing spaces must show up in the message as they are: the place name is
              // neither trimmed nor tidied before it is looked up.
              f["place"] = "Mars  ";
            }));
  WriteText(folder.Path() / "Cut.json", good.substr(0, good.size() / 2));
  WriteText(folder.Path() / "Renamed.json", good);
  WriteText(folder.Path() / "Huge.json", std::string(OwnTracks::kMaxFileBytes + 1, ' '));
  // A folder with a matching name is passed over and not listed as broken, which is why six faults
  // are expected below and not seven.
  fs::create_directory(folder.Path() / "folder.json");

  std::vector<PlaceData> places = Places();
  OwnTracks::AddTo(places, folder.Path());
  std::map<std::string, std::string> broken;
  std::vector<std::string> ownNames;
  for (const PlaceData& place : places) {
    EXPECT_EQ(place.tracks.front().number, "1") << "the shipped track is still first";
    for (const PlaceData::Track& t : place.tracks) {
      if (!t.brokenFile.empty()) broken[t.brokenFile] = t.brokenFault;
      if (!t.ownName.empty()) ownNames.push_back(t.ownName);
    }
  }
  EXPECT_EQ(ownNames, std::vector<std::string>{"Good"});
  ASSERT_EQ(broken.size(), 6u) << testing::PrintToString(broken);
  const std::string at = (folder.Path() / "").string();
  EXPECT_EQ(broken["Bad width.json"], "track file " + at + "Bad width.json: track.gates[0].width: expected a positive number");
  EXPECT_EQ(broken["Escape.json"], "track file " + at +
                                       "Escape.json: name: a track's name begins with a letter or a digit");
  EXPECT_EQ(broken["Elsewhere.json"], "track file " + at + "Elsewhere.json: place: there is no place \"Mars  \"");
  EXPECT_NE(broken["Cut.json"].find("Cut.json: invalid JSON"), std::string::npos) << broken["Cut.json"];
  EXPECT_EQ(broken["Renamed.json"],
            "track file " + at + "Renamed.json: name: \"Good\" is not the file's name; rename the file Good.json");
  EXPECT_EQ(broken["Huge.json"], "track file " + at + "Huge.json: 1048577 bytes, more than a track file has (at most 1048576)");
  // The broken ones are listed in their place when it is known, else in the first.
  EXPECT_EQ(places[0].tracks.size(), 1u + 1u + 6u);
}

}  // namespace
