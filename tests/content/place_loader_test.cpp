/*
 * Feeds the loader JSON, as text through ParsePlace and as files in a folder through LoadPlaces,
 * and checks what comes out. Many tests take the one valid place, change a single thing and
 * compare the error word for word, so rewording a message in the loader means changing it here
 * too. A load that succeeds gives a place and a template for each place file; one that fails gives
 * an error and neither. The folder tests add the rules that hold between places: their order,
 * their names, the menu camera marker and the ground they cover.
 */
#include "content/place_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

using content::LoadPlaces;
using content::ParsePlace;
using content::PlaceData;
using content::PlaceLoadResult;
using nlohmann::json;

namespace {

/// A small valid place: every kind of track, every kind of primitive.
json ValidPlace(const std::string& name = "Meadow") {
  // Tests reach into this by index: scenery[3] is the box, tracks[1] the free flight, gates[1] the
  // gate with a thickness of its own. Moving or adding entries changes the counts and the paths in
  // the expected messages. The name is put in by a patch on the parsed value, so it may hold any
  // characters without being escaped for the raw text.
  return json::parse(R"({
    "name": "Meadow",
    "menuCamera": {"position": [0, 2, -5], "rotation": [10, 0, 0]},
    "scenery": [
      {"shape": "ground", "position": [0, 0, 0], "size": [100, 1, 100], "color": [0.3, 0.6, 0.2]},
      {"name": "Rock", "shape": "sphere", "position": [5, 0, 5], "size": [2, 2, 2], "color": [0.5, 0.5, 0.5, 1]},
      {"shape": "cylinder", "position": [-5, 1, 5], "size": [1, 2, 1], "color": [0.4, 0.3, 0.2], "solid": false},
      {"shape": "box", "position": [0, 1, 20], "rotation": [0, 45, 0], "size": [2, 2, 2], "color": [1, 0, 0]},
      {"name": "Cloud", "shape": "sphere", "position": [0, 30, 60], "size": [20, 5, 8], "color": [1, 1, 1, 0.8],
       "solid": false, "soft": true}
    ],
    "tracks": [
      {"kind": "circuit", "number": "1", "start": {"position": [0, 1, -10]},
       "medals": {"gold": 40, "silver": 48.5, "bronze": 60},
       "gates": [
         {"position": [0, 2, 0], "width": 3, "height": 2},
         {"position": [10, 3, 10], "rotation": [0, 90, 0], "width": 3, "height": 2.5, "thickness": 0.3,
          "color": [0, 0, 1], "posts": false},
         {"position": [0, 2, 20], "rotation": [0, 180, 0], "width": 3, "height": 2}
       ]},
      {"kind": "free", "number": 2, "start": {"position": [0, 1, -12], "rotation": [0, 30, 0]}},
      {"kind": "placeholder", "number": "3"}
    ]
  })")
      .patch(json::array({{{"op", "replace"}, {"path", "/name"}, {"value", name}}}));
}

// Goes through text even though the place is already a JSON value, so the changed places take the
// same way through the parser as a file's contents. The file name appears only in the messages.
PlaceLoadResult Parse(const json& place) { return ParsePlace(place.dump(), "meadow.json"); }

TEST(PlaceLoader, ReadsEveryFieldOfAValidPlace) {
  const PlaceLoadResult result = Parse(ValidPlace());
  // Stops the test on a failed load, since the lines below index into lists that would then be
  // empty.
  ASSERT_TRUE(result.Ok()) << result.error;
  ASSERT_EQ(result.places.size(), 1u);
  ASSERT_EQ(result.templates.size(), 1u);
  const PlaceData& place = result.places[0];
  EXPECT_EQ(place.name, "Meadow");
  // Neither order nor origin is given in the valid place, so these two lines pin down their
  // defaults.
  EXPECT_EQ(place.order, 0);
  EXPECT_EQ(place.origin, platform::Vec3(0, 0, 0));
  EXPECT_EQ(place.menuCamera.position, platform::Vec3(0, 2, -5));
  EXPECT_EQ(place.menuCamera.rotation, platform::Vec3(10, 0, 0));
  EXPECT_TRUE(place.menuCameraShown);

  ASSERT_EQ(place.scenery.size(), 5u);
  EXPECT_EQ(place.scenery[0].kind, PlaceData::Primitive::Kind::Ground);
  EXPECT_EQ(place.scenery[1].kind, PlaceData::Primitive::Kind::Sphere);
  EXPECT_EQ(place.scenery[1].name, "Rock");
  EXPECT_EQ(place.scenery[2].kind, PlaceData::Primitive::Kind::Cylinder);
  EXPECT_FALSE(place.scenery[2].solid);
  // The box says nothing about being solid, so this is the default; the cylinder above turns it
  // off itself.
  EXPECT_TRUE(place.scenery[3].solid);
  EXPECT_EQ(place.scenery[3].pose.rotation, platform::Vec3(0, 45, 0));
  // Only three numbers are given for this colour, and the fourth is filled in as 1. The rock gives
  // all four.
  EXPECT_EQ(place.scenery[0].color, (platform::Color{0.3f, 0.6f, 0.2f, 1}));
  EXPECT_FALSE(place.scenery[0].soft);
  // A see-through cloud: an ellipsoid of three diameters, soft at its outline.
  EXPECT_EQ(place.scenery[4].size, platform::Vec3(20, 5, 8));
  EXPECT_TRUE(place.scenery[4].soft);
  EXPECT_FALSE(place.scenery[4].solid);

  ASSERT_EQ(place.tracks.size(), 3u);
  const PlaceData::Track& race = place.tracks[0];
  EXPECT_EQ(race.kind, PlaceData::Track::Kind::Circuit);
  EXPECT_EQ(race.number, "1");
  ASSERT_TRUE(race.start.has_value());
  EXPECT_EQ(race.start->position, platform::Vec3(0, 1, -10));
  ASSERT_EQ(race.gates.size(), 3u);
  EXPECT_EQ(race.gates[1].pose.position, platform::Vec3(10, 3, 10));
  EXPECT_EQ(race.gates[1].pose.rotation, platform::Vec3(0, 90, 0));
  EXPECT_FLOAT_EQ(race.gates[1].height, 2.5f);
  EXPECT_FLOAT_EQ(race.gates[1].thickness, 0.3f);
  EXPECT_FALSE(race.gates[1].posts);
  // The first gate leaves out posts and thickness: posts are then on, and the bars 0.2 thick. The
  // second gate, checked above, sets both to other values.
  EXPECT_TRUE(race.gates[0].posts);
  EXPECT_FLOAT_EQ(race.gates[0].thickness, 0.2f);
  ASSERT_TRUE(race.medals.has_value());
  EXPECT_EQ(race.medals->gold, 40);
  EXPECT_EQ(race.medals->silver, 48.5f);
  EXPECT_EQ(race.medals->bronze, 60);

  EXPECT_EQ(place.tracks[1].kind, PlaceData::Track::Kind::Free);
  EXPECT_EQ(place.tracks[1].number, "2");  // a whole number is taken as its text
  EXPECT_EQ(place.tracks[1].start->rotation, platform::Vec3(0, 30, 0));
  EXPECT_EQ(place.tracks[2].kind, PlaceData::Track::Kind::Placeholder);
  // A placeholder is the one kind here that loads without a start; the same omission on a free
  // flight is refused in the table of bad places.
  EXPECT_FALSE(place.tracks[2].start.has_value());
}

// The first gate names no kind and must come out the same as the second, which says "upright". The
// flag and the pylon have no width, and the ladder has to say which of its openings counts.
TEST(PlaceLoader, ReadsEveryKindOfGateWithItsOwnFields) {
  json place = ValidPlace();
  place["tracks"][0]["gates"] = json::parse(R"([
    {"position": [0, 2, 0], "width": 3, "height": 2},
    {"kind": "upright", "position": [0, 2, 10], "width": 3, "height": 2},
    {"kind": "arch", "position": [0, 2, 20], "width": 3, "height": 3},
    {"kind": "dive", "position": [0, 3, 30], "rotation": [0, 45, 0], "width": 3, "height": 4},
    {"kind": "ladder", "position": [0, 4, 40], "width": 3, "height": 2, "openings": 3, "opening": 1},
    {"kind": "flag", "position": [0, 0, 50], "height": 4, "side": "right", "reach": 4.5},
    {"kind": "pylon", "position": [0, 0, 60], "height": 5, "side": "left"},
    {"kind": "startfinish", "position": [0, 2, 70], "width": 5, "height": 3}
  ])");
  const PlaceLoadResult result = Parse(place);
  ASSERT_TRUE(result.Ok()) << result.error;
  using Kind = PlaceData::Gate::Kind;
  // Refers into result, which must therefore stay alive to the end of the test.
  const std::vector<PlaceData::Gate>& gates = result.places[0].tracks[0].gates;
  ASSERT_EQ(gates.size(), 8u);
  const Kind kinds[] = {Kind::Upright, Kind::Upright, Kind::Arch, Kind::Dive, Kind::Ladder, Kind::Flag, Kind::Pylon,
                        Kind::StartFinish};
  for (std::size_t i = 0; i < gates.size(); ++i) EXPECT_EQ(gates[i].kind, kinds[i]) << i;
  EXPECT_EQ(gates[3].pose.rotation, platform::Vec3(0, 45, 0));
  EXPECT_EQ(gates[4].openings, 3);
  EXPECT_EQ(gates[4].opening, 1);
  EXPECT_EQ(gates[5].side, PlaceData::Gate::Side::Right);
  EXPECT_FLOAT_EQ(gates[5].reach, 4.5f);
  EXPECT_EQ(gates[6].side, PlaceData::Gate::Side::Left);
  EXPECT_FLOAT_EQ(gates[6].reach, 6) << "the default reach";
  EXPECT_FLOAT_EQ(gates[6].height, 5);
}

// One fault and the message it must give. The change is applied to a fresh valid place, so it can
// count on the entries of ValidPlace being there and has to spoil only one thing.
struct BadPlace {
  const char* what;
  std::function<void(json&)> change;
  const char* message;  // after "place file meadow.json: "
};

TEST(PlaceLoader, RefusesABadPlaceNamingTheFieldAndTheFault) {
  // Each message begins with the path of the field, counted from 0, then tells what was expected.
  // Where a case breaks a rule that depends on another field, the other values are chosen to be
  // valid, so that no second fault can be reported instead.
  const BadPlace cases[] = {
      {"missing name", [](json& p) { p.erase("name"); }, "name: missing"},
      {"name of 101 characters", [](json& p) { p["name"] = std::string(101, 'M'); },
       "name: expected at most 100 characters, not 101"},
      {"name of 100000 characters", [](json& p) { p["name"] = std::string(100000, 'M'); },
       "name: expected at most 100 characters, not 100000"},
      {"race number of 101 characters", [](json& p) { p["tracks"][0]["number"] = std::string(101, '7'); },
       "tracks[0].number: expected at most 100 characters, not 101"},
      {"empty name", [](json& p) { p["name"] = ""; }, "name: expected a non-empty text"},
      {"name of the wrong type", [](json& p) { p["name"] = 7; }, "name: expected a non-empty text"},
      {"misspelt field", [](json& p) { p["tracks"][0]["gates"][1]["tickness"] = 0.3; },
       "tracks[0].gates[1].tickness: unknown field"},
      {"gate position of two numbers", [](json& p) { p["tracks"][0]["gates"][2]["position"] = {1, 2}; },
       "tracks[0].gates[2].position: expected 3 numbers"},
      {"gate position with a text", [](json& p) { p["tracks"][0]["gates"][2]["position"] = {1, "2", 3}; },
       "tracks[0].gates[2].position: expected 3 numbers"},
      {"gate without width", [](json& p) { p["tracks"][0]["gates"][0].erase("width"); },
       "tracks[0].gates[0].width: missing"},
      {"gate of zero height", [](json& p) { p["tracks"][0]["gates"][0]["height"] = 0; },
       "tracks[0].gates[0].height: expected a positive number"},
      {"negative thickness", [](json& p) { p["tracks"][0]["gates"][0]["thickness"] = -0.1; },
       "tracks[0].gates[0].thickness: expected a positive number"},
      {"posts not a flag", [](json& p) { p["tracks"][0]["gates"][0]["posts"] = "yes"; },
       "tracks[0].gates[0].posts: expected true or false"},
      {"unknown track kind", [](json& p) { p["tracks"][1]["kind"] = "drag"; },
       "tracks[1].kind: expected one of \"circuit\", \"free\", \"placeholder\""},
      {"circuit without gates", [](json& p) { p["tracks"][0].erase("gates"); }, "tracks[0].gates: missing"},
      {"circuit with an empty gate list", [](json& p) { p["tracks"][0]["gates"] = json::array(); },
       "tracks[0].gates: expected at least one entry"},
      {"gates not a list", [](json& p) { p["tracks"][0]["gates"] = json::object(); },
       "tracks[0].gates: expected a list"},
      {"free flight with gates", [](json& p) { p["tracks"][1]["gates"] = p["tracks"][0]["gates"]; },
       "tracks[1].gates: only a circuit track has gates"},
      {"free flight without start", [](json& p) { p["tracks"][1].erase("start"); }, "tracks[1].start: missing"},
      {"start without position", [](json& p) { p["tracks"][0]["start"] = json::object(); },
       "tracks[0].start.position: missing"},
      {"negative track number", [](json& p) { p["tracks"][1]["number"] = -2; },
       "tracks[1].number: expected a non-empty text or a whole number from 0"},
      {"track number of the wrong type", [](json& p) { p["tracks"][1]["number"] = json::array(); },
       "tracks[1].number: expected a non-empty text or a whole number from 0"},
      {"two circuits of one number",
       [](json& p) {
         // The copy becomes the fourth track, after the three of the valid place, so the fault is
         // reported at tracks[3] and points back to tracks[0], which had the number first.
         p["tracks"].push_back(p["tracks"][0]);
       },
       "tracks[3].number: circuit race \"1\" is already tracks[0]"},
      {"no tracks", [](json& p) { p["tracks"] = json::array(); }, "tracks: expected at least one entry"},
      {"missing menu camera", [](json& p) { p.erase("menuCamera"); }, "menuCamera: missing"},
      {"menu camera shown as text", [](json& p) { p["menuCamera"]["shown"] = "no"; },
       "menuCamera.shown: expected true or false"},
      {"unknown shape", [](json& p) { p["scenery"][1]["shape"] = "cone"; },
       "scenery[1].shape: expected one of \"box\", \"cylinder\", \"sphere\", \"ground\""},
      {"primitive without color", [](json& p) { p["scenery"][3].erase("color"); }, "scenery[3].color: missing"},
      {"colour out of range", [](json& p) { p["scenery"][3]["color"] = {255, 0, 0}; },
       "scenery[3].color: expected 3 or 4 numbers from 0 to 1"},
      {"colour of two numbers", [](json& p) { p["scenery"][3]["color"] = {1, 0}; },
       "scenery[3].color: expected 3 or 4 numbers from 0 to 1"},
      {"flat box", [](json& p) { p["scenery"][3]["size"] = {2, 0, 2}; },
       "scenery[3].size: expected 3 positive numbers"},
      {"solid sphere of unequal diameters", [](json& p) { p["scenery"][1]["size"] = {2, 1, 2}; },
       "scenery[1].size: a solid sphere is a ball: give three equal diameters, or make it \"solid\": false"},
      {"soft not a flag", [](json& p) { p["scenery"][4]["soft"] = 1; }, "scenery[4].soft: expected true or false"},
      {"scenery not a list", [](json& p) { p["scenery"] = 3; }, "scenery: expected a list"},
      {"track scenery checked too", [](json& p) { p["tracks"][1]["scenery"] = {{{"shape", "box"}}}; },
       "tracks[1].scenery[0].position: missing"},
      {"order not whole", [](json& p) { p["order"] = 1.5; }, "order: expected a whole number"},
      {"origin of the wrong type", [](json& p) { p["origin"] = "north"; }, "origin: expected 3 numbers"},
      {"top level not an object", [](json& p) { p = json::array({1, 2}); }, "(top level): expected an object"},
      // Numbers past what any place needs: they break the physics, or are a slip of the keyboard.
      {"size past the bounds", [](json& p) { p["scenery"][3]["size"] = {3e38, 3e38, 3e38}; },
       "scenery[3].size: expected 3 numbers from 0.001 to 100000"},
      {"size below a millimetre", [](json& p) { p["scenery"][1]["size"] = {2, 1e-30, 2}; },
       "scenery[1].size: expected 3 numbers from 0.001 to 100000"},
      {"gate wider than the bounds", [](json& p) { p["tracks"][0]["gates"][0]["width"] = 1e6; },
       "tracks[0].gates[0].width: expected a number from 0.001 to 100000"},
      {"gate bars thinner than a millimetre", [](json& p) { p["tracks"][0]["gates"][1]["thickness"] = 1e-9; },
       "tracks[0].gates[1].thickness: expected a number from 0.001 to 100000"},
      {"gate position far away", [](json& p) { p["tracks"][0]["gates"][2]["position"] = {0, 1e6, 0}; },
       "tracks[0].gates[2].position: expected 3 numbers from -100000 to 100000"},
      {"origin just past the bounds", [](json& p) { p["origin"] = {-100000.5, 0, 0}; },
       "origin: expected 3 numbers from -100000 to 100000"},
      {"menu camera at 3e38", [](json& p) { p["menuCamera"]["position"] = {0, 3e38, 0}; },
       "menuCamera.position: expected 3 numbers from -100000 to 100000"},
      {"start far away", [](json& p) { p["tracks"][1]["start"]["position"] = {0, 1, 18446744073709551615ull}; },
       "tracks[1].start.position: expected 3 numbers from -100000 to 100000"},
      {"rotation past a whole turn", [](json& p) { p["scenery"][3]["rotation"] = {0, 361, 0}; },
       "scenery[3].rotation: expected 3 angles from -360 to 360"},
      {"start rotation past a whole turn", [](json& p) { p["tracks"][1]["start"]["rotation"] = {0, -1e20, 0}; },
       "tracks[1].start.rotation: expected 3 angles from -360 to 360"},
      {"rotation with a text", [](json& p) { p["tracks"][0]["gates"][1]["rotation"] = {0, "90", 0}; },
       "tracks[0].gates[1].rotation: expected 3 numbers"},
      {"order past 2^64 - 1 read as -1", [](json& p) { p["order"] = 18446744073709551615ull; },
       "order: expected a whole number from -1000000 to 1000000"},
      {"order past the bounds", [](json& p) { p["order"] = 1000001; },
       "order: expected a whole number from -1000000 to 1000000"},
      {"medals out of order", [](json& p) { p["tracks"][0]["medals"]["silver"] = 39; },
       "tracks[0].medals.silver: expected more seconds than gold"},
      {"bronze no slower than silver", [](json& p) { p["tracks"][0]["medals"]["bronze"] = 48.5; },
       "tracks[0].medals.bronze: expected more seconds than silver"},
      {"medal of no time", [](json& p) { p["tracks"][0]["medals"]["gold"] = 0; },
       "tracks[0].medals.gold: expected seconds above 0, at most 1800"},
      {"medal past the time limit", [](json& p) { p["tracks"][0]["medals"]["bronze"] = 1e9; },
       "tracks[0].medals.bronze: expected seconds above 0, at most 1800"},
      {"medal as text", [](json& p) { p["tracks"][0]["medals"]["gold"] = "40"; },
       "tracks[0].medals.gold: expected seconds above 0, at most 1800"},
      {"medal missing", [](json& p) { p["tracks"][0]["medals"].erase("bronze"); }, "tracks[0].medals.bronze: missing"},
      {"medals misspelt", [](json& p) { p["tracks"][0]["medals"]["platinum"] = 30; },
       "tracks[0].medals.platinum: unknown field"},
      {"medals for free flight", [](json& p) { p["tracks"][1]["medals"] = p["tracks"][0]["medals"]; },
       "tracks[1].medals: only a circuit track has medal times"},
      {"unknown gate kind", [](json& p) { p["tracks"][0]["gates"][0]["kind"] = "hoop"; },
       "tracks[0].gates[0].kind: expected one of \"upright\", \"arch\", \"dive\", \"ladder\", \"flag\", \"pylon\", "
       "\"startfinish\""},
      {"flag without a side", [](json& p) { p["tracks"][0]["gates"][0] = {{"kind", "flag"}, {"position", {0, 0, 0}}, {"height", 4}}; },
       "tracks[0].gates[0].side: missing"},
      {"flag on no known side", [](json& p) {
         // The gate is replaced whole, since a flag may not keep the width of the upright gate it
         // takes the place of. The JSON library reads a list of pairs that begin with a text as an
         // object, while {0, 0, 0} stays a list.
         p["tracks"][0]["gates"][0] = {{"kind", "flag"}, {"position", {0, 0, 0}}, {"height", 4}, {"side", "up"}};
       }, "tracks[0].gates[0].side: expected one of \"left\", \"right\""},
      {"flag with a width", [](json& p) {
         // Which fields are known depends on the kind: a width of 3 is required on an upright
         // gate, but on this pylon it is reported like a misspelt field.
         p["tracks"][0]["gates"][0] = {{"kind", "pylon"}, {"position", {0, 0, 0}}, {"height", 4}, {"side", "left"}, {"width", 3}};
       }, "tracks[0].gates[0].width: unknown field"},
      {"tilted pylon", [](json& p) {
         // The 10 is a turn about x, which would lean the pylon over. Only the middle number, the
         // heading, may differ from 0.
         p["tracks"][0]["gates"][0] = {{"kind", "pylon"}, {"position", {0, 0, 0}}, {"rotation", {10, 0, 0}}, {"height", 4}, {"side", "left"}};
       }, "tracks[0].gates[0].rotation: a flag or a pylon stands upright: give only its heading, [0, y, 0]"},
      {"side on an upright gate", [](json& p) { p["tracks"][0]["gates"][0]["side"] = "left"; },
       "tracks[0].gates[0].side: unknown field"},
      {"tilted dive gate", [](json& p) {
         // Only kind and rotation change, because 3 by 2 is a good size for a dive gate too. The
         // heading of 30 is allowed; the 5 about z is what gets it refused.
         p["tracks"][0]["gates"][0]["kind"] = "dive";
         p["tracks"][0]["gates"][0]["rotation"] = {0, 30, 5};
       }, "tracks[0].gates[0].rotation: a dive gate lies flat: give only its heading, [0, y, 0]"},
      {"flat arch", [](json& p) {
         // The height stays 2 from the valid place, and half of the width 5 is 2.5, so the arch is
         // too low. At the old width of 3 it would need only 1.5 and would pass.
         p["tracks"][0]["gates"][0]["kind"] = "arch";
         p["tracks"][0]["gates"][0]["width"] = 5;
       }, "tracks[0].gates[0].height: an arch is at least half as high as it is wide (its top is a half circle)"},
      {"ladder of one opening", [](json& p) {
         // One opening is below the least count of 2. Naming opening 1 is right in itself, so the
         // count is the only fault.
         p["tracks"][0]["gates"][0] = {{"kind", "ladder"}, {"position", {0, 4, 0}}, {"width", 3}, {"height", 2}, {"openings", 1}, {"opening", 1}};
       }, "tracks[0].gates[0].openings: expected a whole number from 2 to 6"},
      {"ladder naming an opening it lacks", [](json& p) {
         // The upper end in the message is this ladder's own count: with 3 openings, 4 is past the
         // top one, though a ladder of 4 or more could name it.
         p["tracks"][0]["gates"][0] = {{"kind", "ladder"}, {"position", {0, 4, 0}}, {"width", 3}, {"height", 2}, {"openings", 3}, {"opening", 4}};
       }, "tracks[0].gates[0].opening: expected the opening that counts, from 1 (the lowest) to 3"},
      {"ladder without its opening", [](json& p) {
         // There is no default for the opening that counts, not even the lowest: a ladder that
         // leaves it out is refused.
         p["tracks"][0]["gates"][0] = {{"kind", "ladder"}, {"position", {0, 4, 0}}, {"width", 3}, {"height", 2}, {"openings", 3}};
       }, "tracks[0].gates[0].opening: missing"},
      {"openings on an arch", [](json& p) {
         // At 3 wide and 2 high the arch itself is good, as it needs a height of only 1.5, so the
         // field that belongs to a ladder is the only thing wrong.
         p["tracks"][0]["gates"][0]["kind"] = "arch";
         p["tracks"][0]["gates"][0]["openings"] = 2;
       }, "tracks[0].gates[0].openings: unknown field"},
      {"order of -2^63", [](json& p) { p["order"] = std::numeric_limits<std::int64_t>::min(); },
       "order: expected a whole number from -1000000 to 1000000"},
  };
  // Each case begins again from ValidPlace, so no change carries over to the next. The whole error
  // is compared, which also proves that nothing is added after the first fault, and no half-read
  // place may be left in the result.
  for (const BadPlace& c : cases) {
    json place = ValidPlace();
    c.change(place);
    const PlaceLoadResult result = Parse(place);
    EXPECT_EQ(result.error, std::string("place file meadow.json: ") + c.message) << c.what;
    EXPECT_TRUE(result.places.empty()) << c.what;
    EXPECT_TRUE(result.templates.empty()) << c.what;
  }
}

// The counterpart of the cases just past the bounds: the limits themselves belong to the range. A
// check written with < in place of <= would pass the table above and fail here.
TEST(PlaceLoader, TakesNumbersAtTheirBounds) {
  json place = ValidPlace();
  place["origin"] = {100000, -100000, 0};
  place["order"] = -1000000;
  // The box is used because its three sizes may differ; a solid sphere with such sizes would be
  // refused for not being a ball. One entry covers both ends, 0.001 and 100000.
  place["scenery"][3]["size"] = {100000, 0.001, 100000};
  place["scenery"][3]["rotation"] = {-360, 360, 0};
  place["tracks"][0]["gates"][0]["thickness"] = 0.001;
  const PlaceLoadResult result = Parse(place);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.places[0].origin, platform::Vec3(100000, -100000, 0));
  EXPECT_EQ(result.places[0].order, -1000000);
  // The file's 0.001 is read as a double and stored as a float, so it is compared with 0.001f; the
  // double 0.001 is a slightly different number.
  EXPECT_EQ(result.places[0].scenery[3].size, platform::Vec3(100000, 0.001f, 100000));
  EXPECT_EQ(result.places[0].scenery[3].pose.rotation, platform::Vec3(-360, 360, 0));
}

TEST(PlaceLoader, RefusesAKeyGivenTwiceInOneObjectNamingIt) {
  // The repeats are put in by editing the text, because a JSON value holds one entry per key and
  // could not carry a second.
  const std::string text = ValidPlace().dump();
  const struct {
    const char* find;     // the first place in the text where
    const char* replace;  // this is put instead
    const char* message;  // after "place file meadow.json: "
  } cases[] = {
      {"{", "{\"name\":\"Harbour\",", "name: given more than once"},
      {"\"menuCamera\":{", "\"menuCamera\":{\"shown\":true,\"shown\":true,", "menuCamera.shown: given more than once"},
      {"\"kind\":\"free\"", "\"kind\":\"free\",\"kind\":\"circuit\"", "tracks[1].kind: given more than once"},
      {"\"width\":3", "\"width\":3,\"width\":30", "tracks[0].gates[0].width: given more than once"},
      {"\"solid\":false", "\"solid\":false,\"solid\":true", "scenery[2].solid: given more than once"},
  };
  // The edit goes to the first match, which decides the path expected: the first "solid":false
  // belongs to the cylinder, scenery[2], and the first "width":3 to the first gate. Even two equal
  // values, as with "shown", count as a repeat.
  for (const auto& c : cases) {
    std::string changed = text;
    const std::size_t at = changed.find(c.find);
    // The patterns rely on the dump having no spaces. If its form changed, this would say so,
    // where an unchanged text would only look like a missing error.
    ASSERT_NE(at, std::string::npos) << c.find;
    changed.replace(at, std::string(c.find).size(), c.replace);
    const PlaceLoadResult result = ParsePlace(changed, "meadow.json");
    EXPECT_EQ(result.error, std::string("place file meadow.json: ") + c.message) << changed;
    EXPECT_TRUE(result.places.empty());
  }
  // One key in many objects is no repeat.
  EXPECT_TRUE(ParsePlace(text, "meadow.json").Ok());
}

TEST(PlaceLoader, ARepeatDeepDownIsNamedByItsWholePath) {
  // Lists in objects in lists, 100000 levels down: what the check keeps grows with the depth.
  const int depth = 100000;
  // With a depth of 1 the text is {"a":[1,{"b":1,"b":2}]} and the path a[1].b: the 1 ahead of the
  // inner object puts that object at index 1. Each round opens an object and a list, so 100000
  // rounds nest 200000 deep, and a check that called itself for each level could run out of stack.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":[1,";
  text += "{\"b\":1,\"b\":2}";
  for (int i = 0; i < depth; ++i) text += "]}";
  const PlaceLoadResult result = ParsePlace(text, "deep.json");
  std::string path;
  // The first key has no dot in front of it, the later ones do; the full path is expected with
  // nothing shortened.
  for (int i = 0; i < depth; ++i) path += (i == 0 ? "a[1]" : ".a[1]");
  EXPECT_EQ(result.error, "place file deep.json: " + path + ".b: given more than once");
}

TEST(PlaceLoader, ANameOfAHundredCharactersOfAnyScriptIsTaken) {
  std::string cyrillic;
  // One letter takes two bytes in UTF-8, so the name is 200 bytes long but 100 characters. The
  // limit counts characters, and a count of bytes would refuse it.
  for (int i = 0; i < 100; ++i) cyrillic += "\xD0\x9F";  // U+041F
  json place = ValidPlace(cyrillic);
  place["tracks"][0]["number"] = cyrillic;
  const PlaceLoadResult result = Parse(place);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.places[0].name, cyrillic);
}

TEST(PlaceLoader, AnErrorShowsBytesThatAreNotTextEscaped) {
  // A byte that is no UTF-8 in the file, and one in its name; and a terminal's escape character.
  const PlaceLoadResult result = ParsePlace("{\"name\": \"M\xE9\x1B[2Jadow\"}", "m\xFF.json");
  // rfind from position 0 asks whether the error begins with this text. The doubled backslash
  // stands for the four visible characters \xFF, which the raw byte in the file name must have
  // become. What follows the prefix is left open.
  EXPECT_EQ(result.error.rfind("place file m\\xFF.json: invalid JSON: ", 0), 0u) << result.error;
  EXPECT_NE(result.error.find("\\xE9"), std::string::npos) << result.error;
  for (const char c : result.error) {
    // Plain char may be signed, and a byte such as 0xE9 would then be negative, so it is converted
    // before it is compared and printed. The range lets through printable ASCII only, which shuts
    // out the escape character 0x1B as well.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << int(b) << " in " << result.error;
  }
}

TEST(PlaceLoader, RefusesTextThatIsNotJson) {
  // Nothing at all, an object cut off after a comma, a key without quotes, and a list with a comma
  // too many: the parser must be strict and accept none of the looser forms.
  for (const char* text : {"", "{\"name\": \"Meadow\",", "{name: Meadow}", "[1, 2,]"}) {
    const PlaceLoadResult result = ParsePlace(text, "broken.json");
    EXPECT_EQ(result.error.rfind("place file broken.json: invalid JSON: ", 0), 0u) << text << " -> " << result.error;
    EXPECT_TRUE(result.places.empty());
  }
}

// A temporary place folder, removed afterwards.
class PlaceFolder : public testing::Test {
 protected:
  // The folder is named after the running test, so two tests run at the same time do not share
  // one. It is cleared first because a run that was broken off never reached TearDown and may have
  // left files that would count as places.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("dronesim-places-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Returns the full path, in the form in which the loader's messages name the file. Writing to a
  // name already used replaces the old contents, which the tests with several cases depend on.
  std::string Write(const std::string& file, const std::string& text) {
    std::ofstream(folder_ / file) << text;
    return (folder_ / file).string();
  }
  /// A valid place, with the given order and origin; only `shownCamera` places show their marker.
  std::string WritePlace(const std::string& file, const std::string& name, int order, float originX,
                         bool shownCamera) {
    // The origin moves the place along x only. Places loaded together need origins further apart
    // than the 100 units of ground, or the load fails for their overlap and not for what the test
    // is about.
    json place = ValidPlace(name);
    place["order"] = order;
    place["origin"] = {originX, 0, 0};
    place["menuCamera"]["shown"] = shownCamera;
    return Write(file, place.dump(2));
  }

  std::filesystem::path folder_;
};

TEST_F(PlaceFolder, LoadsEveryPlaceFileInOrderAndIgnoresOtherFiles) {
  // The orders 2, 1, 2 are set against the file names: Meadow comes first although its file is
  // second, and Harbour goes before Hills, which has the same order, because a_ sorts before c_.
  // Origins 1000 apart keep the places clear of each other.
  WritePlace("a_harbour.json", "Harbour", 2, 1000, false);
  WritePlace("b_meadow.json", "Meadow", 1, 0, true);
  WritePlace("c_hills.json", "Hills", 2, 2000, false);
  // This is not JSON, so the load would fail if the file were read.
  Write("README.md", "not a place");
  const PlaceLoadResult result = LoadPlaces(folder_);
  ASSERT_TRUE(result.Ok()) << result.error;
  ASSERT_EQ(result.places.size(), 3u);
  EXPECT_EQ(result.templates.size(), 3u);
  // By order, then by file name.
  EXPECT_EQ(result.places[0].name, "Meadow");
  EXPECT_EQ(result.places[1].name, "Harbour");
  EXPECT_EQ(result.places[2].name, "Hills");
}

TEST_F(PlaceFolder, OneBadFileFailsTheWholeLoadNamingThatFile) {
  WritePlace("meadow.json", "Meadow", 1, 0, true);
  json bad = ValidPlace("Harbour");
  bad["tracks"][0]["gates"][2]["position"] = {1, 2};
  const std::string badFile = Write("harbour.json", bad.dump());
  const PlaceLoadResult result = LoadPlaces(folder_);
  // The second place also has the origin and the shown marker of the first, each a fault between
  // places. The field's fault must still be the one reported, so each file is checked by itself
  // before the places are compared.
  EXPECT_EQ(result.error, "place file " + badFile + ": tracks[0].gates[2].position: expected 3 numbers");
  EXPECT_TRUE(result.places.empty());
  EXPECT_TRUE(result.templates.empty());
}

TEST_F(PlaceFolder, APipeOrADeviceOrAHugeFileInThePlaceIsRefusedAtOnceNamingIt) {
  WritePlace("meadow.json", "Meadow", 1, 0, true);
  const std::filesystem::path pipe = folder_ / "pipe.json";
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // loader has to look at the kind of file before opening it, or the test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_EQ(LoadPlaces(folder_).error, "place file " + pipe.string() + ": is a pipe (FIFO), not a file");
  // Each odd file is removed before the next is made, since the load reports one file and the old
  // one could hide the new.
  std::filesystem::remove(pipe);
  const std::filesystem::path device = folder_ / "zero.json";
  // The link's target is what counts, not the link. /dev/zero never ends, so a loader that read
  // until the end of the file would not come back.
  std::filesystem::create_symlink("/dev/zero", device);
  EXPECT_EQ(LoadPlaces(folder_).error, "place file " + device.string() + ": is a character device, not a file");
  std::filesystem::remove(device);
  const std::string huge = Write("huge.json", "");
  // 16 << 20 is 16777216, and one more byte makes the 16777217 that the message gives: the
  // smallest size that is refused.
  std::filesystem::resize_file(huge, (std::uintmax_t{16} << 20) + 1);  // sparse
  const std::string error = LoadPlaces(folder_).error;
  EXPECT_EQ(error.rfind("place file " + huge + ": is 16777217 bytes", 0), 0u) << error;
  EXPECT_NE(error.find("more than the game reads of such a file"), std::string::npos) << error;
}

TEST_F(PlaceFolder, SkipsAFolderNamedLikeAPlaceFile) {
  WritePlace("meadow.json", "Meadow", 1, 0, true);
  // The folder's name matches *.json and it is not empty, yet it must be neither read as a place
  // nor reported as a fault.
  std::filesystem::create_directories(folder_ / "sub.json" / "inner");
  const PlaceLoadResult result = LoadPlaces(folder_);
  ASSERT_TRUE(result.Ok()) << result.error;
  ASSERT_EQ(result.places.size(), 1u);
  EXPECT_EQ(result.places[0].name, "Meadow");

  // Alone, it is no place at all.
  std::filesystem::remove(folder_ / "meadow.json");
  EXPECT_EQ(LoadPlaces(folder_).error, "place folder " + folder_.string() + ": holds no place file (*.json)");
}

TEST_F(PlaceFolder, RefusesAFolderWithoutPlaces) {
  Write("notes.txt", "{}");
  EXPECT_EQ(LoadPlaces(folder_).error, "place folder " + folder_.string() + ": holds no place file (*.json)");
  // A folder that is not there gets a message of its own, different from one that holds no place.
  // Only its beginning is compared, so the reason given after it may vary.
  const std::filesystem::path missing = folder_ / "nowhere";
  EXPECT_EQ(LoadPlaces(missing).error.rfind("place folder " + missing.string() + ": cannot be read", 0), 0u);
}

TEST_F(PlaceFolder, RefusesTwoPlacesOfOneName) {
  // Order, origin and marker are all set so that the two could live side by side, which leaves the
  // shared name as the only fault. It is reported for the later place, b.json with order 2, and
  // names the earlier file.
  const std::string first = WritePlace("a.json", "Meadow", 1, 0, true);
  const std::string second = WritePlace("b.json", "Meadow", 2, 1000, false);
  EXPECT_EQ(LoadPlaces(folder_).error, "place file " + second + ": name: place \"Meadow\" is also in " + first);
}

TEST_F(PlaceFolder, OnlyTheFirstPlaceShowsItsMenuCameraMarker) {
  struct Case {
    bool meadowShown, harbourShown;
    const char* shownBy;  // empty: accepted
  };
  // All four combinations of the two markers. The third field only sorts the cases into accepted,
  // shown by none and shown by some; the file names in it are for the reader, as the expected text
  // needs full paths.
  const Case cases[] = {
      {true, false, ""},
      {true, true, "meadow.json, harbour.json"},
      {false, false, "none"},
      {false, true, "harbour.json"},
  };
  for (const Case& c : cases) {
    // Both files are written anew for each case under the same names, so the folder always holds
    // these two places, with Meadow first by its order.
    const std::string meadow = WritePlace("meadow.json", "Meadow", 1, 0, c.meadowShown);
    const std::string harbour = WritePlace("harbour.json", "Harbour", 2, 1000, c.harbourShown);
    const PlaceLoadResult result = LoadPlaces(folder_);
    if (std::string(c.shownBy).empty()) {
      EXPECT_TRUE(result.Ok()) << result.error;
      continue;
    }
    std::string shownBy = c.shownBy;
    // Builds the list of offenders from the two flags, in the order of the places: both shown
    // gives "meadow, harbour" with full paths, and Harbour alone gives just its path, with no
    // comma in front. When no place shows its marker the loader says "none", and that too is an
    // error.
    if (shownBy != "none") {
      shownBy = "";
      if (c.meadowShown) shownBy += meadow;
      if (c.harbourShown) shownBy += (shownBy.empty() ? "" : ", ") + harbour;
    }
    EXPECT_EQ(result.error, "place folder " + folder_.string() + ": only the first place (" + meadow +
                                ") may show its menu camera marker (menuCamera.shown); shown by: " + shownBy);
  }
}

TEST_F(PlaceFolder, RefusesPlacesThatOverlapInTheArea) {
  // Meadow's ground reaches from x = -50 to 50. With its origin at 60, Harbour covers 10 to 110
  // and shares 40 units with it; at 200 it covers 150 to 250 and lies clear.
  const std::string meadow = WritePlace("meadow.json", "Meadow", 1, 0, true);
  // The valid place spans 100 units of ground: 60 apart they overlap, 200 apart they do not.
  const std::string harbour = WritePlace("harbour.json", "Harbour", 2, 60, false);
  EXPECT_EQ(LoadPlaces(folder_).error, "place file " + harbour + ": origin: the place overlaps place \"Meadow\" of " +
                                           meadow + "; move its origin");
  // Replaces harbour.json with only the origin changed, so the load that now succeeds shows that
  // the distance alone was the fault.
  WritePlace("harbour.json", "Harbour", 2, 200, false);
  EXPECT_TRUE(LoadPlaces(folder_).Ok());
}

}  // namespace
