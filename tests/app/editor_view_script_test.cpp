// The track editor's view as a player works it through the script driver: a test flight of the
// track being edited and Escape back to the editor as it was; the free camera on the sticks, the
// keys, the mouse and the wheel, kept within the place; the handles dragged; the keys.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "support/script_run.h"

#include <cmath>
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

// The Meadow's track list, and the editor opened on it with "New track".
constexpr const char* kToTheEditor =
    "frames 2\npress SinglePlayerBtn\nframes 1\npress OkBtn\nframes 2\npress NewTrackBtn\nframes 1\n";
// The small course round the Meadow's pond that the autopilot flies.
constexpr const char* kLoop =
    "editor add upright 0 2.5 10 0\n"
    "editor add arch 14 3 26 60\n"
    "editor add upright 0 3 40 270\n"
    "editor add pylon -16 0 26 180\n";

class EditorViewScript : public testing::Test {
 protected:
  EditorViewScript() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dronesim-editor-view-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~EditorViewScript() override { std::filesystem::remove_all(folder_); }

  ScriptRun Run(const std::string& script) { return testsupport::RunScript(folder_, folder_ / "data", script); }

  static std::vector<json> States(const ScriptRun& run) { return testsupport::StateLines(run); }

  static std::array<double, 3> Vec(const json& v) { return {v[0].get<double>(), v[1].get<double>(), v[2].get<double>()}; }

  std::filesystem::path folder_;
};

TEST_F(EditorViewScript, AnEditedTrackIsTestFlownToTheFinishAndEscapeComesBackToTheEditorAsItWas) {
  // Unsaved edits, a selection, a camera moved, an undo to redo: all of it must come back.
  const ScriptRun run = Run(std::string(kToTheEditor) + kLoop +
                            "editor turn 4 200\neditor undo\nkey tab\neditor look 60 -20\nkey down w\nseconds 1\n"
                            "key up w\nseconds 1\nstate\n"
                            "editor testfly\nframes 1\nstate\nautopilot on\nseconds 150\nstate\nprint finishInfo\n"
                            "autopilot off\nkey escape\nstate\nframes 30\nstate\n"
                            "editor testfly\nframes 1\nstate\nkey escape\nframes 1\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 7u);
  const json& before = states[0]["editor"];
  ASSERT_TRUE(before.is_object());
  EXPECT_EQ(before["testFlying"], false);
  EXPECT_EQ(before["selected"], 1) << "tab went round from the last gate added to the first";
  EXPECT_EQ(before["canRedo"], true);

  const json& flying = states[1];
  EXPECT_EQ(flying["screen"], "game");
  EXPECT_EQ(flying["editor"]["testFlying"], true);
  EXPECT_EQ(flying["selectedTrack"], "(test flight)");
  EXPECT_EQ(flying["race"]["gates"], 4) << "the unsaved course is the one flown";

  const json& finished = states[2];
  EXPECT_EQ(finished["screen"], "finish");
  EXPECT_EQ(finished["race"]["laps"].size(), 3u);
  EXPECT_EQ(finished["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  EXPECT_THAT(run.out, HasSubstr("Test flight: no best time kept"));
  for (const auto& [key, value] : finished["prefs"].items()) {
    EXPECT_THAT(key, testing::Not(HasSubstr("test flight"))) << "a practice run keeps no time: " << key;
  }

  // Back: the same gates, selection, undo history and camera, on the track list with the editor.
  for (const json* back : {&states[3], &states[4]}) {
    const json& editor = (*back)["editor"];
    ASSERT_TRUE(editor.is_object()) << back->dump();
    EXPECT_EQ((*back)["screen"], "selectRacingTrack");
    EXPECT_EQ(editor["testFlying"], false);
    EXPECT_EQ(editor["gates"], before["gates"]);
    EXPECT_EQ(editor["selected"], before["selected"]);
    EXPECT_EQ(editor["undoDepth"], before["undoDepth"]);
    EXPECT_EQ(editor["canRedo"], true);
    EXPECT_EQ(editor["camera"]["position"], before["camera"]["position"]);
    EXPECT_EQ(editor["camera"]["yaw"], before["camera"]["yaw"]);
    EXPECT_EQ(editor["camera"]["pitch"], before["camera"]["pitch"]);
    EXPECT_EQ((*back)["gameIsOn"], false);
    EXPECT_EQ((*back)["race"], nullptr);
  }
  EXPECT_EQ(states[4]["selectedTrack"], states[0]["selectedTrack"]) << "the list's own selection";

  // A second test flight starts afresh: the drone at the start, whole, the race at its first gate.
  const json& again = states[5];
  EXPECT_EQ(again["screen"], "game");
  EXPECT_EQ(again["race"]["gate"], 1);
  EXPECT_EQ(again["race"]["laps"].size(), 0u);
  EXPECT_EQ(again["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  EXPECT_LT(std::hypot(again["drone"]["velocity"][0].get<double>(), again["drone"]["velocity"][2].get<double>()), 0.5);
  EXPECT_EQ(states[6]["editor"]["gates"], before["gates"]);
  EXPECT_EQ(states[6]["screen"], "selectRacingTrack");
}

TEST_F(EditorViewScript, ASavedTrackTestFlownKeepsNoTimeAndTheFinishScreensMenuLeadsBackToTheEditor) {
  const ScriptRun run = Run(std::string(kToTheEditor) + kLoop + "editor save Loop\nstate\neditor testfly\nframes 1\n"
                            "autopilot on\nseconds 150\nstate\nautopilot off\npress menuBtn\nframes 1\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[1]["screen"], "finish");
  EXPECT_EQ(states[1]["race"]["laps"].size(), 3u);
  // Not even under its saved name: the course flown need not be the one saved.
  for (const char* key : {"Meadow_Loop", "Meadow_Loop_lap", "Meadow_Loop_realistic"}) {
    EXPECT_FALSE(states[1]["prefs"].contains(key)) << key;
  }
  EXPECT_EQ(states[2]["screen"], "selectRacingTrack");
  EXPECT_EQ(states[2]["editor"]["testFlying"], false);
  EXPECT_EQ(states[2]["editor"]["name"], "Loop");
  EXPECT_EQ(states[2]["editor"]["gates"], states[0]["editor"]["gates"]);
}

TEST_F(EditorViewScript, WithFewerThanTwoGatesTheTestFlightIsAFreeFlight) {
  const ScriptRun run = Run(std::string(kToTheEditor) + "editor add upright 0 2.5 10 0\neditor testfly\nframes 1\n"
                            "state\nkey escape\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["screen"], "game");
  EXPECT_EQ(states[0]["race"], nullptr) << "no race of one gate";
  EXPECT_EQ(states[0]["editor"]["testFlying"], true);
  EXPECT_EQ(states[1]["editor"]["gates"].size(), 1u);
  // Escape with no test flight under way is none of the editor's: the driver says so.
  const ScriptRun idle = Run(std::string(kToTheEditor) + "key escape\n");
  EXPECT_EQ(idle.status, 1);
  EXPECT_THAT(idle.err, HasSubstr("the key escape does nothing here"));
}

TEST_F(EditorViewScript, TheCameraFliesOnTheSticksKeysMouseAndWheelAtAPersonsPaceAndStaysInThePlace) {
  // A game controller's right stick up (SDL's axis 4, up negative), then the left one up (axis 2)
  // and to the right (axis 1).
  const ScriptRun run = Run(std::string(kToTheEditor) + "gamepad connect\nframes 2\nstate\n"
                            "axis 4 -1\nseconds 2\naxis 4 0\nseconds 1\nstate\n"
                            "axis 2 -1\nseconds 1\naxis 2 0\nseconds 1\nstate\n"
                            "axis 1 1\nseconds 1\naxis 1 0\nseconds 1\nstate\n"
                            "key down d\nseconds 1\nkey up d\nseconds 1\nstate\n"
                            "editor look 80 40\nstate\neditor wheel 2\nseconds 1\nstate\n"
                            "key down shift\nkey down w\naxis 2 -1\nseconds 90\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 8u);
  auto camera = [&](std::size_t i) { return states[i]["editor"]["camera"]; };
  const double yaw0 = camera(0)["yaw"].get<double>();
  const double a = yaw0 * M_PI / 180;
  auto moved = [&](std::size_t from, std::size_t to) {
    const auto p = Vec(camera(from)["position"]), q = Vec(camera(to)["position"]);
    return std::array<double, 3>{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  };
  // Forward, level, along the heading: 8 m/s eased in and out, so a little under 16 m in 2 s.
  {
    const auto d = moved(0, 1);
    const double ahead = d[0] * std::sin(a) + d[2] * std::cos(a);
    EXPECT_GT(ahead, 12);
    EXPECT_LT(ahead, 16.5);
    EXPECT_NEAR(d[1], 0, 1e-3);
    EXPECT_NEAR(d[0] * std::cos(a) - d[2] * std::sin(a), 0, 1e-2) << "no drift sideways";
  }
  // Up on the left stick: 5 m/s up, nothing across.
  {
    const auto d = moved(1, 2);
    EXPECT_GT(d[1], 3.5);
    EXPECT_LT(d[1], 5.5);
    EXPECT_NEAR(std::hypot(d[0], d[2]), 0, 1e-2);
  }
  // Yaw right: about 90 degrees a second, and the camera stays where it is.
  {
    const double turned = std::remainder(camera(3)["yaw"].get<double>() - camera(2)["yaw"].get<double>(), 360.0);
    EXPECT_GT(turned, 70);
    EXPECT_LT(turned, 95);
    const auto d = moved(2, 3);
    EXPECT_NEAR(std::hypot(std::hypot(d[0], d[1]), d[2]), 0, 1e-2);
  }
  // D slides it right of its heading.
  {
    const double y = camera(3)["yaw"].get<double>() * M_PI / 180;
    const auto d = moved(3, 4);
    EXPECT_GT(d[0] * std::cos(y) - d[2] * std::sin(y), 5);
    EXPECT_NEAR(d[0] * std::sin(y) + d[2] * std::cos(y), 0, 1e-2);
  }
  // The mouse drag looks round: 80 pixels right turn it 20 degrees right, 40 up lift it 10.
  EXPECT_NEAR(std::remainder(camera(5)["yaw"].get<double>() - camera(4)["yaw"].get<double>(), 360.0), 20, 1e-3);
  EXPECT_NEAR(camera(5)["pitch"].get<double>() - camera(4)["pitch"].get<double>(), -10, 1e-3);
  // Two wheel notches: six metres along the view.
  {
    const auto d = moved(5, 6);
    EXPECT_NEAR(std::hypot(std::hypot(d[0], d[1]), d[2]), 6, 0.3);
  }
  // Ninety seconds flat out forward and up: at the place's edge and its ceiling, no further.
  const auto low = Vec(camera(7)["boundsLow"]), high = Vec(camera(7)["boundsHigh"]), at = Vec(camera(7)["position"]);
  bool atAnEdge = false;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(at[i], low[i]);
    EXPECT_LE(at[i], high[i]);
    if (i != 1) atAnEdge = atAnEdge || at[i] == low[i] || at[i] == high[i];
  }
  EXPECT_TRUE(atAnEdge) << camera(7).dump();
  EXPECT_EQ(at[1], high[1]);
  EXPECT_LT(high[0] - low[0], 4000) << "the place's ground, not the whole world";

  // In the Hall it stays under the roof (whose underside is 9 m up) and inside the walls.
  const ScriptRun hall = Run("frames 2\npress SinglePlayerBtn\nframes 1\npress LocationItem#2\npress OkBtn\nframes 2\n"
                             "press NewTrackBtn\nframes 1\nkey down r\nkey down a\nkey down shift\nseconds 20\nstate\n");
  ASSERT_EQ(hall.status, 0) << hall.err;
  const json indoors = States(hall).at(0)["editor"];
  ASSERT_EQ(indoors["place"], "Hall");
  const double y = indoors["camera"]["position"][1].get<double>();
  EXPECT_EQ(y, indoors["camera"]["boundsHigh"][1].get<double>());
  EXPECT_LT(y, 9);
  EXPECT_GT(y, 7);
  const double z = indoors["camera"]["position"][2].get<double>(), x = indoors["camera"]["position"][0].get<double>();
  EXPECT_LT(std::abs(z), 32) << "the walls stand at 32.5 either way";
  EXPECT_LT(std::abs(x + 1000), 60) << "and at 60.5 east and west of the hall's middle";
}

TEST_F(EditorViewScript, AHandleDragMovesTheGateAlongItsAxisOnlyAndTheRingTurnsIt) {
  const struct {
    const char* handle;
    int axis;  // -1: the ring
  } cases[] = {{"x", 0}, {"y", 1}, {"z", 2}, {"turn", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    const std::string open = std::string(kToTheEditor) + "editor add upright 0 2.5 10 30\nframes 1\nstate\n";
    const ScriptRun first = Run(open);
    ASSERT_EQ(first.status, 0) << first.err;
    const json before = States(first).at(0)["editor"];
    const json& origin = before["camera"]["handlesOrigin"];
    ASSERT_TRUE(origin.is_array()) << before.dump();
    json grip;
    const std::string name = c.axis < 0 ? "HandleTurn" : std::string("Handle") + static_cast<char>('X' + c.axis);
    for (const json& h : before["camera"]["handles"]) {
      if (h["name"] == name) grip = h["screen"];
    }
    ASSERT_TRUE(grip.is_array()) << before["camera"].dump();
    // Along the arrow as drawn (outwards), or round the ring (across the way to its grip).
    double dx = grip[0].get<double>() - origin[0].get<double>(), dy = grip[1].get<double>() - origin[1].get<double>();
    const double length = std::hypot(dx, dy);
    dx = dx / length * 50;
    dy = dy / length * 50;
    if (c.axis < 0) std::swap(dx, dy), dx = -dx;
    const ScriptRun run = Run(open + "editor drag " + c.handle + " " + std::to_string(dx) + " " + std::to_string(dy) +
                              "\nstate\nkey ctrl+z\nstate\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> states = States(run);
    ASSERT_EQ(states.size(), 3u);
    const json& was = states[0]["editor"]["gates"][0];
    const json& now = states[1]["editor"]["gates"][0];
    if (c.axis >= 0) {
      for (int i = 0; i < 3; ++i) {
        if (i == c.axis) {
          EXPECT_GT(now["position"][i].get<double>() - was["position"][i].get<double>(), 0.3) << now.dump();
        } else {
          EXPECT_EQ(now["position"][i], was["position"][i]) << "off its axis";
        }
      }
      EXPECT_EQ(now["rotation"], was["rotation"]);
    } else {
      EXPECT_EQ(now["position"], was["position"]);
      EXPECT_GT(std::abs(std::remainder(now["rotation"][1].get<double>() - 30, 360.0)), 5) << now.dump();
    }
    EXPECT_EQ(states[1]["editor"]["undoDepth"].get<int>(), states[0]["editor"]["undoDepth"].get<int>() + 1)
        << "a whole drag is one change";
    EXPECT_EQ(states[2]["editor"]["gates"][0], was) << "and undone at once";
  }
}

TEST_F(EditorViewScript, TheKeysMoveTurnDeleteUndoAndRedo) {
  // A gate facing east (+x): ahead is +x, its right -z.
  const struct {
    const char* key;
    std::array<double, 3> by;
    double turn;
  } cases[] = {
      {"up", {1, 0, 0}, 0},       {"down", {-1, 0, 0}, 0},       {"right", {0, 0, -1}, 0},
      {"left", {0, 0, 1}, 0},     {"pageup", {0, 1, 0}, 0},      {"pagedown", {0, -1, 0}, 0},
      {"e", {0, 0, 0}, 15},       {"q", {0, 0, 0}, -15},         {"shift+up", {0.1, 0, 0}, 0},
      {"shift+e", {0, 0, 0}, 1},
  };
  std::string script = std::string(kToTheEditor) + "editor add upright 10 3 10 90\nstate\n";
  for (const auto& c : cases) script += std::string("key ") + c.key + "\nstate\nkey ctrl+z\n";
  script += "editor add arch 20 3 10 90\nkey shift+tab\nkey delete\nstate\nkey ctrl+z\nstate\nkey ctrl+y\nstate\n";
  const ScriptRun run = Run(script);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 1 + std::size(cases) + 3);
  const json& gate = states[0]["editor"]["gates"][0];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].key);
    const json& now = states[i + 1]["editor"]["gates"][0];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(now["position"][k].get<double>() - gate["position"][k].get<double>(), cases[i].by[k], 1e-4);
    }
    EXPECT_NEAR(now["rotation"][1].get<double>() - 90, cases[i].turn, 1e-4);
  }
  const std::size_t last = 1 + std::size(cases);
  // Shift+Tab went back to the first gate, Delete took it, Ctrl+Z brought it back, Ctrl+Y took it again.
  ASSERT_EQ(states[last]["editor"]["gates"].size(), 1u);
  EXPECT_EQ(states[last]["editor"]["gates"][0]["kind"], "arch");
  ASSERT_EQ(states[last + 1]["editor"]["gates"].size(), 2u);
  EXPECT_EQ(states[last + 1]["editor"]["gates"][0], gate);
  EXPECT_EQ(states[last + 2]["editor"]["gates"].size(), 1u);
  // The keys are listed on the screen.
  bool listed = false;
  for (const json& widget : states[0]["widgets"]) {
    if (widget["name"] == "EditorKeys") listed = widget["text"].get<std::string>().find("Ctrl+Z: undo") != std::string::npos;
  }
  EXPECT_TRUE(listed);
}

}  // namespace
