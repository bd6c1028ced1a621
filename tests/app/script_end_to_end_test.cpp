// Scripts run through the real game binary, headless, as a person or a test bench would run it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "net/room/room_link.h"
#include "support/raw_db.h"
#include "support/script_roads.h"

using nlohmann::json;
using testing::HasSubstr;

namespace {

struct ScriptRun {
  int status;
  std::string out;  // standard output: the state lines
  std::string err;  // standard error: the log and the script's errors
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

/// A data folder of its own per test, so no run reads or writes the player's settings.
class ScriptBinary : public testing::Test {
 protected:
  ScriptBinary() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dronesim-script-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~ScriptBinary() override { std::filesystem::remove_all(folder_); }

  /// Runs the game on `script`, from a file or fed through standard input.
  ScriptRun Run(const std::string& script, const std::string& options = "", bool standardInput = false) {
    const std::filesystem::path scriptFile = folder_ / "test.script";
    std::ofstream(scriptFile) << script;
    const std::filesystem::path outFile = folder_ / "out.txt";
    const std::filesystem::path errFile = folder_ / "err.txt";
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal + string.
    std::string command = DRONESIM_BINARY;
    for (const std::string& piece : {std::string(" --headless --data-dir '"), (folder_ / "data").string(),
                                     std::string("' "), options, std::string(" --script "),
                                     std::string(standardInput ? "- < '" : "'"), scriptFile.string(),
                                     std::string("' > '"), outFile.string(), std::string("' 2> '"),
                                     errFile.string(), std::string("'")}) {
      command += piece;
    }
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outFile), ReadFile(errFile)};
  }

  /// The state lines of standard output, parsed.
  static std::vector<json> States(const ScriptRun& run) {
    std::vector<json> states;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("{")) states.push_back(json::parse(line));
    }
    return states;
  }
  /// The other lines of standard output: what `print` wrote.
  static std::string Printed(const ScriptRun& run) {
    std::string printed;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("{")) printed += line + "\n";
    }
    return printed;
  }

  std::filesystem::path folder_;
};

TEST_F(ScriptBinary, StandardInputDrivesTheGameAndStatePrintsOneJsonLineEach) {
  const ScriptRun run = Run("# the menu opens on the first frame\nframes 2\nstate\n\nframes 58\nstate\n", "", true);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u) << run.out;
  EXPECT_EQ(states[0]["screen"], "mainMenu");
  EXPECT_EQ(states[0]["gameIsOn"], false);
  EXPECT_EQ(states[0]["frame"], 2);
  EXPECT_NEAR(states[0]["realTime"].get<double>(), 2.0 / 60, 1e-9);
  EXPECT_EQ(states[0]["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  EXPECT_EQ(states[0]["propsActive"], true);
  ASSERT_TRUE(states[0]["drone"]["position"].is_array());
  EXPECT_EQ(states[0]["drone"]["position"].size(), 3u);
  EXPECT_TRUE(states[0]["prefs"].is_object());
  EXPECT_TRUE(states[0]["widgets"].is_array());
  // A default frame lasts 1/60 s of real time.
  EXPECT_EQ(states[1]["frame"], 60);
  EXPECT_NEAR(states[1]["realTime"].get<double>(), 1.0, 1e-9);
  EXPECT_THAT(run.err, HasSubstr("ran 60 frames"));
}

TEST_F(ScriptBinary, FrameLengthComesFromTheFrameMsOption) {
  const ScriptRun run = Run("seconds 1\nstate\n", "--frame-ms 50");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 1u) << run.out;
  EXPECT_EQ(states[0]["frame"], 20);
}

TEST_F(ScriptBinary, AnErrorStopsTheGameWithStatus1AndTheLineNumber) {
  const ScriptRun run = Run("frames 1\nstate\npress NoSuchBtn\nstate\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("line 3: no shown element named \"NoSuchBtn\""));
  // The state before the bad line was printed; the one after it never ran.
  EXPECT_EQ(States(run).size(), 1u) << run.out;
}

/// The entry of the shown widget of that name, or null.
const json* Widget(const json& state, const std::string& name) {
  for (const json& widget : state["widgets"]) {
    if (widget["name"] == name) return &widget;
  }
  return nullptr;
}

TEST_F(ScriptBinary, ARoomThatCannotBeReachedIsToldOnTheMenuNoticeWhichGoesAfterFiveSeconds) {
  // A port on the loopback with no room: taken from the system, then given back.
  std::string error;
  std::unique_ptr<room::EnetLink> probe = room::EnetLink::Listen({"127.0.0.1", 0}, 1, error);
  ASSERT_TRUE(probe) << error;
  const std::string port = std::to_string(probe->LocalPort());
  probe.reset();
  const ScriptRun run = Run(
      "frames 2\n"
      "press MultiplayerBtn\n"
      "frames 1\n"
      "state\n"
      "type portField " + port + "\n"
      "press joinBtn\n"
      "seconds 5.5\n"
      "state\n"
      "seconds 4\n"
      "state\n"
      "seconds 1.5\n"
      "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 4u) << run.out;
  EXPECT_EQ(states[0]["screen"], "multiplayer");
  ASSERT_NE(Widget(states[0], "joinBtn"), nullptr);
  for (std::size_t i = 1; i < states.size(); ++i) {
    EXPECT_EQ(states[i]["screen"], "mainMenu");
    EXPECT_TRUE(states[i]["room"].is_null());
  }
  ASSERT_NE(Widget(states[1], "message"), nullptr) << states[1].dump();
  EXPECT_EQ((*Widget(states[1], "message"))["text"],
            "cannot reach the room at 127.0.0.1:" + port + ": no answer within 5 seconds");
  EXPECT_NE(Widget(states[2], "message"), nullptr);
  EXPECT_EQ(Widget(states[3], "message"), nullptr) << "the notice hides itself";
  // The address and port are remembered for the next time.
  EXPECT_EQ(states[3]["prefs"]["RoomPort"], port);
}

TEST_F(ScriptBinary, OptionsSlidersReachTheStoreAndBackReturnsToTheMenu) {
  const ScriptRun run = Run(
      "frames 2\n"
      "press SettingsBtn\n"
      "slider volumeSlider 0.25\n"
      "slider joystickSensitivitySlider 0.5\n"
      "frames 1\n"
      "state\n"
      "press backBtn\n"
      "frames 1\n"
      "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u) << run.out;
  EXPECT_EQ(states[0]["screen"], "options");
  EXPECT_EQ(states[0]["prefs"]["Volume"], "0.25");
  EXPECT_EQ(states[0]["prefs"]["Sens"], "0.5");
  EXPECT_EQ((*Widget(states[0], "volumeSlider"))["value"], 0.25);
  EXPECT_EQ(states[1]["screen"], "mainMenu");
  EXPECT_EQ(states[1]["prefs"]["Volume"], "0.25");
}

// The controller set-up, driven as a player with a transmitter would: each function is mapped to
// the axis moved, with the sign of the way it was moved.
TEST_F(ScriptBinary, TheControllerWizardMapsTheAxesMovedOnTheVirtualJoystick) {
  const ScriptRun run = Run(
      "frames 2\n"
      "joystick connect \"Script radio\"\n"
      "press SettingsBtn\n"
      "press selectInputController\n"
      "press selectRadio\n"
      "press startCalibration\n"
      "frames 1\n"
      "state\n"
      "axis 1 1\n"
      "seconds 0.3\n"
      "axis 2 -1\n"
      "seconds 0.3\n"
      "axis 3 1\n"
      "seconds 0.3\n"
      "axis 4 -0.9\n"
      "seconds 0.3\n"
      // The ends of every stick, then no switches.
      "axis 4 0\n"
      "axis 1 -1\nframes 1\naxis 1 0\nframes 1\naxis 2 1\nframes 1\naxis 2 0\nframes 1\n"
      "axis 3 -1\nframes 1\naxis 3 0\nframes 1\naxis 4 1\nframes 1\naxis 4 0\nframes 1\n"
      "press rangesOk\n"
      "press skipRestart\n"
      "press skipFlyMode\n"
      "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u) << run.out;
  EXPECT_EQ(states[0]["screen"], "selectController");
  EXPECT_EQ(states[0]["timeScale"], 0);
  const json& prefs = states[1]["prefs"];
  EXPECT_EQ(states[1]["screen"], "options");
  EXPECT_EQ(prefs["InputController"], "Radio");
  const std::pair<const char*, const char*> expected[] = {
      {"throttleAxle", "Axis 1"}, {"throttleFactor", "1"}, {"yawAxle", "Axis 2"}, {"yawFactor", "-1"},
      {"pitchAxle", "Axis 3"},    {"pitchFactor", "1"},    {"rollAxle", "Axis 4"}, {"rollFactor", "-1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(prefs[key], value) << key;
  EXPECT_THAT(run.err, HasSubstr("Controller connected: Script radio"));
}

using testsupport::kToTheFirstTrack;

TEST_F(ScriptBinary, TheTouchSticksFlyTheDroneAndTheMenuFreezesTheFlight) {
  const ScriptRun run = Run(std::string(kToTheFirstTrack) +
                            "state\n"
                            "stick left 0 1\n"
                            "seconds 1\n"
                            "state\n"
                            "release left\n"
                            "press menuBtn\n"
                            "state\n"
                            "seconds 1\n"
                            "state\n"
                            "press backBtn\n"
                            "frames 1\n"
                            "state\n"
                            "press menuBtn\n"
                            "frames 1\n"
                            "press selectTrackBtn\n"
                            "frames 1\n"
                            "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 6u) << run.out;
  EXPECT_EQ(states[0]["screen"], "game");
  EXPECT_EQ(states[0]["gameIsOn"], true);
  EXPECT_EQ(states[0]["timeScale"], 1.75);
  EXPECT_FALSE(states[0]["selectedTrack"].is_null());
  const double startHeight = states[0]["drone"]["position"][1].get<double>();
  // Full throttle: the game reads it, and the drone climbs.
  EXPECT_EQ(states[1]["controls"]["yawThrottle"], json::array({0, 1}));
  EXPECT_EQ((*Widget(states[1], "JoystickLeft"))["held"], true);
  EXPECT_GT(states[1]["drone"]["position"][1].get<double>(), startHeight + 1) << states[1]["drone"].dump();
  EXPECT_EQ(states[1]["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  // The menu in flight is the options screen, which freezes the drone where it was.
  EXPECT_EQ(states[3]["screen"], "options");
  EXPECT_EQ(states[3]["timeScale"], 0);
  EXPECT_EQ(states[3]["gameIsOn"], true);
  EXPECT_EQ(states[3]["drone"]["position"], states[2]["drone"]["position"]);
  EXPECT_EQ(states[4]["screen"], "game");
  EXPECT_EQ(states[4]["timeScale"], 1.75);
  EXPECT_EQ(states[5]["screen"], "selectRacingTrack");
  EXPECT_EQ(states[5]["gameIsOn"], false);
}

// The rate screen is due after more than a day since the first opening and 25 s of flight: the
// first restart reads (and so stores) the date of the first opening, the second one comes two
// days and 30 s of flight later.
const std::string kToTheRateScreen = "clock 2024-01-01 10:00\n" + std::string(kToTheFirstTrack) +
                                     "press restartBtn\n"
                                     "frames 1\n"
                                     "state\n"
                                     "stick left 0 1\n"
                                     "seconds 30\n"
                                     "clock +2d\n"
                                     "press restartBtn\n"
                                     "frames 1\n"
                                     "state\n";

// OK with four stars goes back to the flight. The game has no store page address configured, so
// nothing is opened and the log says why.
TEST_F(ScriptBinary, TheRateScreenComesWhenDueAndFourStarsGoBackToTheFlight) {
  const ScriptRun run = Run(kToTheRateScreen +
                            "press starBtn4\n"
                            "frames 1\n"
                            "press OkBtn\n"
                            "frames 1\n"
                            "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u) << run.out;
  EXPECT_EQ(states[0]["screen"], "game");
  EXPECT_TRUE(states[0]["prefs"].contains("FirstOpeningDate")) << states[0]["prefs"].dump();
  EXPECT_EQ(states[1]["screen"], "rate");
  EXPECT_EQ(states[1]["timeScale"], 0);
  EXPECT_EQ((*Widget(states[1], "OkBtn"))["usable"], false);  // no star chosen yet
  EXPECT_THAT(states[1]["openedAddresses"], testing::IsEmpty());

  EXPECT_EQ(states[2]["screen"], "game");
  EXPECT_EQ(states[2]["prefs"]["RateScreenAlreadyShown"], "1");
  EXPECT_THAT(states[2]["openedAddresses"], testing::IsEmpty());
  EXPECT_THAT(run.err, testing::HasSubstr("no store page to open: its address is not configured (the \"StorePageAddress\" setting)"));
  bool rated = false;
  for (const json& event : states[2]["analytics"]) rated = rated || event["name"] == "Set_rate_4";
  EXPECT_TRUE(rated) << states[2]["analytics"].dump();
}

// The road of one race as the README shows it: the committed script, through button presses
// only, with the autopilot at the sticks.
constexpr const char* kRaceScript = DRONESIM_ASSET_DIR "/../scripts/race.script";

TEST_F(ScriptBinary, TheRaceScriptFliesOneRaceToTheFinishAndBackToTheMenu) {
  const std::string script = ReadFile(kRaceScript);
  ASSERT_FALSE(script.empty()) << kRaceScript;
  const ScriptRun run = Run(script);
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u) << run.out;
  const json& start = states[0];
  EXPECT_EQ(start["screen"], "game");
  EXPECT_EQ(start["gameIsOn"], true);
  EXPECT_EQ(start["selectedPlace"], "Meadow");
  EXPECT_EQ(start["prefs"]["InputController"], "Radio");
  EXPECT_EQ((*Widget(start, "counter"))["text"], "0/3");

  const json& finish = states[1];
  EXPECT_EQ(finish["screen"], "finish");
  EXPECT_EQ(finish["timeScale"], 0);
  EXPECT_EQ(finish["selectedTrack"], start["selectedTrack"]);
  ASSERT_NE(Widget(finish, "finishInfo"), nullptr) << finish["widgets"].dump();
  const std::string info = (*Widget(finish, "finishInfo"))["text"];
  EXPECT_THAT(info, testing::StartsWith("Your time:\n"));
  // A first run on a fresh store is a record, and the time is kept as the best one.
  EXPECT_THAT(info, HasSubstr("\nThis is a new record!!!"));
  // What `print finishInfo` wrote.
  EXPECT_EQ(Printed(run), info + "\n");
  bool logged = false;
  for (const json& event : finish["analytics"]) logged = logged || event["name"] == "track_CircuitRaceFinish";
  EXPECT_TRUE(logged) << finish["analytics"].dump();
  // The best time and the best lap are kept under the track's key.
  std::vector<std::string> bestKeys;
  for (const auto& [key, value] : finish["prefs"].items()) {
    if (key.starts_with("Meadow_")) bestKeys.push_back(key);
  }
  const std::string bestKey = "Meadow_" + finish["selectedTrack"].get<std::string>();
  EXPECT_EQ(bestKeys, (std::vector<std::string>{bestKey, bestKey + "_lap"})) << finish["prefs"].dump();
  EXPECT_EQ(finish["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  // The instant pilot is fast enough for gold; there is no medal in flight or on the menu.
  EXPECT_EQ(finish["medal"], "gold");
  EXPECT_EQ((*Widget(finish, "medalInfo"))["text"], "Gold medal");
  EXPECT_EQ(start["medal"], nullptr);
  EXPECT_EQ(states[2]["medal"], nullptr);

  EXPECT_EQ(states[2]["screen"], "mainMenu");
  EXPECT_EQ(states[2]["gameIsOn"], false);
  const std::string time = info.substr(11, info.find('\n', 11) - 11);
  std::cout << "[ race     ] race time " << time << " after " << finish["frame"] << " frames" << std::endl;
}

// At a person's pace the first race earns silver, not gold: the finish says how far gold was,
// and the track list then shows the silver beside the race.
TEST_F(ScriptBinary, APersonsRunEarnsSilverAndTheTrackListShowsTheBestMedal) {
  const ScriptRun run = Run(std::string(kToTheFirstTrack) +
                            "autopilot on human\nseconds 120\nstate\npress menuBtn\nframes 1\n"
                            "press SinglePlayerBtn\nframes 1\npress OkBtn\nframes 2\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u) << run.out;
  EXPECT_EQ(states[0]["screen"], "finish");
  EXPECT_EQ(states[0]["medal"], "silver");
  EXPECT_THAT((*Widget(states[0], "medalInfo"))["text"].get<std::string>(),
              testing::MatchesRegex("Silver medal  \\+00:0[0-9]:[0-9][0-9] to gold"));
  EXPECT_EQ(states[1]["screen"], "selectRacingTrack");
  EXPECT_EQ(states[1]["medal"], nullptr);
  // The first row is the race just flown; the others were never flown and show no medal.
  std::vector<std::string> medals;
  for (const json& widget : states[1]["widgets"]) {
    if (widget["name"] == "trackMedal") medals.push_back(widget["text"]);
  }
  ASSERT_GE(medals.size(), 4u);
  EXPECT_EQ(medals[0], "Silver");
  for (std::size_t i = 1; i < medals.size(); ++i) EXPECT_EQ(medals[i], "") << i;
}

TEST_F(ScriptBinary, RestartOnTheFinishScreenStartsTheSameRaceAnew) {
  std::string script = ReadFile(kRaceScript);
  const std::size_t menu = script.find("press menuBtn");
  ASSERT_NE(menu, std::string::npos) << script;
  script = script.substr(0, menu) + "press restartBtn\nframes 1\nstate\n";
  const ScriptRun run = Run(script);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u) << run.out;
  EXPECT_EQ(states[1]["screen"], "finish");
  const json& again = states[2];
  EXPECT_EQ(again["screen"], "game");
  EXPECT_EQ(again["gameIsOn"], true);
  EXPECT_EQ(again["timeScale"], 1.75);
  EXPECT_EQ(again["selectedTrack"], states[0]["selectedTrack"]);
  EXPECT_EQ((*Widget(again, "counter"))["text"], "0/3");
  // Back at the start marker, one frame after the restart.
  const json& startPosition = states[0]["drone"]["position"];
  for (int axis : {0, 2}) {
    EXPECT_NEAR(again["drone"]["position"][axis].get<double>(), startPosition[axis].get<double>(), 0.05) << axis;
  }
}

TEST_F(ScriptBinary, AtAPersonsPaceTheAutopilotTakesOffFromTheGroundAndFinishesTheRaceUnharmed) {
  std::string script = ReadFile(kRaceScript);
  const std::size_t on = script.find("autopilot on\n");
  ASSERT_NE(on, std::string::npos) << script;
  // Settled on the ground first, throttle down, then the pilot with a person's hands.
  script.replace(on, std::string("autopilot on\n").size(), "seconds 1.5\nstate\nautopilot on human\n");
  const ScriptRun run = Run(script);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 4u) << run.out;
  const json& settled = states[0];
  EXPECT_LT(settled["drone"]["position"][1].get<double>(), 0.5) << "on the ground";
  EXPECT_EQ(settled["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  const json& finish = states[2];
  EXPECT_EQ(finish["screen"], "finish");
  EXPECT_EQ(finish["props"], (json{{"fr", 1}, {"fl", 1}, {"br", 1}, {"bl", 1}}));
  EXPECT_THAT(Printed(run), testing::StartsWith("Your time:\n"));
  // The race as the state shows it: ready before the first gate, then three laps whose times add
  // up to the finish time (shown truncated to the hundredth).
  EXPECT_EQ(states[1]["race"]["laps"], json::array());
  EXPECT_EQ(states[1]["race"]["gate"], 1);
  // The flight display says the same, on the game screen only.
  EXPECT_EQ(states[1]["osd"]["gate"], "Gate 1/" + std::to_string(states[1]["race"]["gates"].get<int>()));
  EXPECT_EQ(states[1]["osd"]["lap"], "Lap 00:00:00");
  EXPECT_EQ(finish["osd"], nullptr);
  const json& race = finish["race"];
  ASSERT_TRUE(race.is_object()) << finish.dump();
  ASSERT_EQ(race["laps"].size(), 3u) << race.dump();
  double laps = 0;
  for (const json& lap : race["laps"]) laps += lap.get<double>();
  const std::string time = Printed(run).substr(11, 8);
  const double shown =
      std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3, 2)) + std::stoi(time.substr(6, 2)) / 100.0;
  EXPECT_GE(laps, shown - 1e-4) << time;
  EXPECT_LT(laps, shown + 0.01) << time;
  EXPECT_EQ(race["gate"], 1) << "the first gate again once the race is completed";
  EXPECT_GE(race["gates"].get<int>(), 3);
  EXPECT_EQ(states[3]["race"], nullptr) << "no race on the main menu";

  const ScriptRun twoPaces = Run(std::string(kToTheFirstTrack) + "autopilot on\nautopilot on human\n");
  EXPECT_EQ(twoPaces.status, 1);
  EXPECT_THAT(twoPaces.err, HasSubstr("line 9: the autopilot is on at another pace: autopilot off first"));
}

TEST_F(ScriptBinary, TheAutopilotFliesOnlyARaceAndWithItsOwnTransmitter) {
  // The fourth track of the first place, after its three races, is its free flight.
  const ScriptRun freeFlight = Run(
      "frames 2\npress SinglePlayerBtn\nframes 1\npress OkBtn\nframes 1\npress TrackItem#3\npress GoBtn\nframes 1\n"
      "autopilot on\n");
  EXPECT_EQ(freeFlight.status, 1);
  EXPECT_THAT(freeFlight.err, HasSubstr("line 9: the selected track \"Free fly\" is not a race"));

  const ScriptRun twoControllers = Run(std::string(kToTheFirstTrack) + "joystick connect\nautopilot on\n");
  EXPECT_EQ(twoControllers.status, 1);
  EXPECT_THAT(twoControllers.err, HasSubstr("line 9: the autopilot brings its own transmitter: joystick disconnect first"));
}

// Three stars ask what to do better; Send is usable once something is typed, and keeps nothing.
TEST_F(ScriptBinary, ThreeStarsAskForFeedbackThatSendTakesOnceTypedAndKeepsNot) {
  const ScriptRun run = Run(kToTheRateScreen +
                            "press starBtn3\n"
                            "frames 1\n"
                            "press OkBtn\n"
                            "frames 1\n"
                            "state\n"
                            "type inputField \"Loved it, \\\"really\\\"\"\n"
                            "frames 1\n"
                            "state\n"
                            "press SendBtn\n"
                            "frames 1\n"
                            "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 5u) << run.out;
  ASSERT_EQ(states[1]["screen"], "rate");
  ASSERT_NE(Widget(states[2], "SendBtn"), nullptr) << states[2]["widgets"].dump();
  EXPECT_EQ((*Widget(states[2], "SendBtn"))["usable"], false);
  EXPECT_EQ((*Widget(states[3], "inputField"))["text"], "Loved it, \"really\"");
  EXPECT_EQ((*Widget(states[3], "SendBtn"))["usable"], true);
  EXPECT_EQ(states[4]["screen"], "game");
  EXPECT_FALSE(states[4]["prefs"].contains("RateFeedback")) << "the player's words are not stored";
  EXPECT_THAT(run.err, testing::Not(HasSubstr("Loved it")));
  EXPECT_THAT(states[4]["openedAddresses"], testing::IsEmpty());
}

TEST_F(ScriptBinary, ABadByteOnStandardInputEndsTheScriptLikeAnyBadLine) {
  const ScriptRun run = Run("frames 1\npress \xffOkBtn\nstate\n", "", true);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.err, HasSubstr("line 2: byte 0xFF at column 7 is not UTF-8 text"));
  EXPECT_EQ(run.out, "");
}

TEST_F(ScriptBinary, StateShowsAStoredValueThatIsNotUtf8WithAReplacementCharacter) {
  ASSERT_EQ(Run("frames 1\n").status, 0);
  {
    // Another program wrote a Latin-1 name into the store the game runs on.
    testsupport::RawDb db(folder_ / "data" / "preferences.db");
    db.Exec("INSERT INTO preferences (key, value) VALUES ('PlayerName', CAST(X'5A6FEB' AS TEXT))");
  }
  const ScriptRun run = Run("frames 1\nstate\nstate\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 2u) << run.out;
  EXPECT_EQ(states[1]["prefs"]["PlayerName"], "Zo\uFFFD");
  EXPECT_EQ(states[1]["screen"], "mainMenu");
  // Said once, however many reports carry it.
  const std::string warning = "not UTF-8";
  EXPECT_EQ(run.err.find(warning), run.err.rfind(warning)) << run.err;
  EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
}

TEST_F(ScriptBinary, ScriptAndFramesCannotBeGivenTogether) {
  const ScriptRun run = Run("frames 1\n", "--frames 10");
  EXPECT_EQ(run.status, 2) << run.err;
}

}  // namespace

namespace {

// A game controller plugged in during a touch-stick flight, as the script driver plugs one: SDL
// knows it as a game controller, it becomes the input with a notice, and its sticks and buttons
// are read in SDL's order.
TEST_F(ScriptBinary, AGamepadConnectedInFlightBecomesTheInputAndIsSeenInTheState) {
  const ScriptRun run = Run(std::string(kToTheFirstTrack) +
                            "gamepad connect Pad\n"
                            "frames 2\n"
                            "state\n"
                            "axis Pad 2 -1\n"
                            "axis Pad 3 0.5\n"
                            "frames 2\n"
                            "state\n"
                            "button Pad 11 down\n"
                            "frames 2\n"
                            "state\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> states = States(run);
  ASSERT_EQ(states.size(), 3u) << run.out;
  ASSERT_EQ(states[0]["controllers"].size(), 1u);
  const json& pad = states[0]["controllers"][0];
  EXPECT_EQ(pad["name"], "Pad");
  EXPECT_EQ(pad["gamepad"], true);
  EXPECT_EQ(pad["profile"], false);
  EXPECT_EQ(pad["raw"].size(), 6u);
  EXPECT_EQ(states[0]["prefs"]["InputController"], "Radio") << "it became the input at once";
  EXPECT_EQ((*Widget(states[0], "controllerNotice"))["text"], "Game controller Pad: flying with it now");
  EXPECT_GT(pad["mapped"]["throttle"].get<double>(), 0.6) << "centred is hover";

  const json& moved = states[1]["controllers"][0]["mapped"];
  EXPECT_EQ(moved["throttle"], 1.0);
  EXPECT_EQ(moved["roll"], states[1]["controls"]["rollPitch"][0]) << "what the game reads";
  EXPECT_GT(moved["roll"].get<double>(), 0.4);
  EXPECT_EQ(states[1]["controllers"][0]["raw"][1], -1.0);

  EXPECT_NE(states[2]["prefs"]["FlyMode"], states[1]["prefs"]["FlyMode"]) << "the right shoulder switched the mode";
}

}  // namespace
