// The track editor as a player drives it through the script driver: a track built in it, saved,
// listed after a restart, flown, its best time kept; the editor's refusals; a damaged track file
// listed as broken while everything else goes on.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "support/script_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>

using json = nlohmann::json;
using testing::HasSubstr;

namespace {

using testsupport::ScriptRun;

// To the first place's track list through the player's presses.
constexpr const char* kToTheTrackList = "frames 2\npress SinglePlayerBtn\nframes 1\npress OkBtn\nframes 2\n";
// A small course round the Meadow's pond: two upright gates, an arch and a pylon to pass on its left.
constexpr const char* kBuildLoop =
    "editor new\n"
    "editor add upright 0 2.5 10 0\n"
    "editor add arch 14 3 26 60\n"
    "editor add upright 0 3 40 270\n"
    "editor add pylon -16 0 26 180\n"
    "editor turn 4 200\n"
    "editor undo\n";

class TrackEditorScript : public testing::Test {
 protected:
  TrackEditorScript() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dronesim-editor-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~TrackEditorScript() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path Data() const { return folder_ / "data"; }

  ScriptRun Run(const std::string& script) { return testsupport::RunScript(folder_, Data(), script); }

  static std::vector<json> States(const ScriptRun& run) { return testsupport::StateLines(run); }

  /// The texts of the shown widgets of this name, in draw order.
  static std::vector<std::string> Texts(const json& state, const std::string& name) {
    std::vector<std::string> texts;
    for (const json& widget : state["widgets"]) {
      if (widget["name"] == name) texts.push_back(widget["text"]);
    }
    return texts;
  }

  std::filesystem::path folder_;
};

TEST_F(TrackEditorScript, ATrackBuiltSavedAndListedAfterARestartIsFlownAndKeepsItsBestTime) {
  const ScriptRun build = Run(std::string(kToTheTrackList) + kBuildLoop + "state\neditor redo\neditor undo\n"
                              "editor save Loop\nstate\n");
  ASSERT_EQ(build.status, 0) << build.err;
  const std::vector<json> built = States(build);
  ASSERT_EQ(built.size(), 2u);
  const json& editing = built[0]["editor"];
  ASSERT_TRUE(editing.is_object()) << built[0].dump();
  EXPECT_EQ(editing["place"], "Meadow");
  EXPECT_EQ(editing["name"], nullptr) << "not saved yet";
  ASSERT_EQ(editing["gates"].size(), 4u);
  EXPECT_EQ(editing["gates"][1]["kind"], "arch");
  EXPECT_EQ(editing["gates"][1]["position"], json::array({14, 3, 26}));
  EXPECT_EQ(editing["gates"][3]["kind"], "pylon");
  EXPECT_EQ(editing["gates"][3]["rotation"], json::array({0, 180, 0})) << "the turn to 200 was undone";
  EXPECT_EQ(editing["canUndo"], true);
  EXPECT_EQ(editing["canRedo"], true);
  // The racing line: the start, the four openings in order (the pylon's beside it on its left, the
  // east of a pylon facing south: its half a metre and half its reach of 6 out), and back to the first.
  ASSERT_EQ(editing["racingLine"].size(), 6u);
  EXPECT_EQ(editing["racingLine"][1], json::array({0, 2.5, 10}));
  EXPECT_NEAR(editing["racingLine"][4][0].get<double>(), -16 + 0.5 + 3, 1e-4) << editing["racingLine"].dump();
  EXPECT_EQ(editing["racingLine"][5], editing["racingLine"][1]);
  EXPECT_EQ(built[1]["editor"]["name"], "Loop");
  EXPECT_TRUE(std::filesystem::exists(Data() / "tracks" / "Loop.json"));

  // A restart: listed after the Meadow's own five tracks, and flown.
  const ScriptRun fly = Run(std::string(kToTheTrackList) + "state\npress TrackItem#5\npress GoBtn\nframes 1\n"
                            "autopilot on\nseconds 120\nstate\n");
  ASSERT_EQ(fly.status, 0) << fly.err;
  const std::vector<json> flown = States(fly);
  ASSERT_EQ(flown.size(), 2u);
  const std::vector<std::string> names = Texts(flown[0], "trackName");
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], "Circuit race 1");
  EXPECT_EQ(names[5], "Loop");
  EXPECT_EQ(flown[1]["screen"], "finish");
  EXPECT_EQ(flown[1]["selectedTrack"], "Loop");
  EXPECT_EQ(flown[1]["race"]["gates"], 4);
  EXPECT_EQ(flown[1]["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  ASSERT_TRUE(flown[1]["prefs"].contains("Meadow_Loop")) << flown[1]["prefs"].dump();
  const std::string best = flown[1]["prefs"]["Meadow_Loop"];

  // And again: the best time is kept and shown.
  const ScriptRun again = Run(std::string(kToTheTrackList) + "press TrackItem#5\nframes 1\nstate\n");
  ASSERT_EQ(again.status, 0) << again.err;
  const std::vector<json> shown = States(again);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["prefs"]["Meadow_Loop"], best);
  EXPECT_EQ(shown[0]["selectedTrack"], "Loop");
  const std::vector<std::string> info = Texts(shown[0], "TrackInfo");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_THAT(info[0], testing::StartsWith("best time:\n00:")) << "a time, not --:--:--";
}

// The same with the editor's buttons, as a player presses them on the track list.
TEST_F(TrackEditorScript, NewTrackOnTheTrackListBuildsAndSavesATrackWithTheEditorsButtons) {
  const ScriptRun run = Run(std::string(kToTheTrackList) +
                            "state\npress NewTrackBtn\nframes 1\npress AdduprightBtn\npress AddarchBtn\n"
                            "press TurnLeftBtn\npress GateUpBtn\npress UndoBtn\npress AddflagBtn\nframes 1\nstate\n"
                            "type TrackNameField \"Two and a flag\"\npress SaveTrackBtn\nframes 1\nprint EditorStatus\n"
                            "press CloseEditorBtn\nframes 1\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u);
  bool editUsable = true;
  for (const json& widget : states[0]["widgets"]) {
    if (widget["name"] == "EditTrackBtn") editUsable = widget["usable"];
  }
  EXPECT_FALSE(editUsable) << "a shipped track cannot be edited";
  const json& editing = states[1]["editor"];
  ASSERT_TRUE(editing.is_object());
  ASSERT_EQ(editing["gates"].size(), 3u);
  EXPECT_EQ(editing["gates"][0]["kind"], "upright");
  EXPECT_EQ(editing["gates"][1]["kind"], "arch");
  EXPECT_EQ(editing["gates"][2]["kind"], "flag");
  // Each stands 12 ahead of the one before, along its heading (the start faces +x); the arch was
  // turned left by 15 degrees, and its rise undone.
  EXPECT_EQ(editing["gates"][0]["position"], json::array({0, 2.5, 3}));
  EXPECT_EQ(editing["gates"][1]["rotation"], json::array({0, 75, 0}));
  EXPECT_EQ(editing["gates"][1]["position"][1], 2.5);
  EXPECT_EQ(run.out.find("Saved as \"Two and a flag\"") != std::string::npos, true) << run.out;
  EXPECT_EQ(states[2]["editor"], nullptr);
  EXPECT_EQ(states[2]["screen"], "selectRacingTrack");
  const std::vector<std::string> names = Texts(states[2], "trackName");
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[5], "Two and a flag") << "listed at once, after the shipped tracks";
  EXPECT_TRUE(std::filesystem::exists(Data() / "tracks" / "Two and a flag.json"));
}

TEST_F(TrackEditorScript, TheEditorRefusesWhatCannotBeATrackAndSaysWhy) {
  const struct {
    const char* lines;
    const char* message;
  } cases[] = {
      {"editor save \"../up\"\n", "editor save: a track's name begins with a letter or a digit"},
      {"editor save \"a/b\"\n", "editor save: a track's name has only letters, digits, spaces, '-' and '_'"},
      {"editor save \"Circuit race 2\"\n", "editor save: \"Circuit race 2\" is the name of a track of Meadow already"},
      {"editor delete 4\neditor delete 3\neditor delete 2\neditor save Short\n",
       "editor save: a race needs at least two gates (or make it a free flight)"},
      {"editor move 9 0 2 0\n", "editor move: there is no gate 9: the gates are 1 to 4"},
      {"editor add hoop 0 2 0\n", "a gate is upright, arch, dive, ladder, flag, pylon or startfinish, not \"hoop\""},
      {"editor redo\n", "editor redo: nothing to redo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const ScriptRun run = Run(std::string(kToTheTrackList) + kBuildLoop + "editor redo\n" + c.lines);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  EXPECT_FALSE(std::filesystem::exists(Data() / "tracks" / "Short.json"));
  EXPECT_FALSE(std::filesystem::exists(Data() / "up.json"));
  // A free flight needs no gates.
  const ScriptRun free = Run(std::string(kToTheTrackList) + "editor new\neditor free\neditor save Roam\nstate\n");
  ASSERT_EQ(free.status, 0) << free.err;
  EXPECT_EQ(States(free).at(0)["editor"]["kind"], "free");
  EXPECT_TRUE(std::filesystem::exists(Data() / "tracks" / "Roam.json"));
}

TEST_F(TrackEditorScript, ADamagedTrackFileIsListedAsBrokenWithItsFaultAndTheGameGoesOn) {
  std::filesystem::create_directories(Data() / "tracks");
  std::ofstream(Data() / "tracks" / "Oops.json")
      << R"({"place": "Meadow", "name": "Oops", "track": {"kind": "circuit", "number": "x", "start": {"position": [0, 1, 0]},)"
      << R"( "gates": [{"position": [0, 2, 5], "width": 3, "height": 2}, {"position": [0, 2, 15], "widht": 3, "height": 2}]}})";
  std::ofstream(Data() / "tracks" / "Huge.json") << std::string(2 << 20, '[');
  const ScriptRun run = Run(std::string(kToTheTrackList) + "press TrackItem#5\nframes 1\nstate\n"
                            "press TrackItem\npress GoBtn\nframes 1\nautopilot on\nseconds 5\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u);
  const std::vector<std::string> names = Texts(states[0], "trackName");
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[5], "Broken: Huge.json");
  EXPECT_EQ(names[6], "Broken: Oops.json");
  const std::vector<std::string> faults = Texts(states[0], "trackDescription");
  EXPECT_THAT(faults[5], HasSubstr("Huge.json: 2097152 bytes, more than a track file has"));
  EXPECT_THAT(faults[6], HasSubstr("Oops.json: track.gates[1].widht: unknown field"));
  // A broken track cannot be started; the shipped ones fly as before.
  bool usable = true;
  for (const json& widget : states[0]["widgets"]) {
    if (widget["name"] == "GoBtn") usable = widget["usable"];
  }
  EXPECT_FALSE(usable);
  EXPECT_EQ(states[1]["screen"], "game") << "the first race is being flown";
  EXPECT_THAT(run.err, HasSubstr("widht: unknown field")) << "the log says so too";
}

}  // namespace
