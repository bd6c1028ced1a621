// --record and --replay through the real game binary, as a person would use them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "replay/replay_file.h"
#include "replay/versioned_file.h"
#include "support/run_game.h"
#include "support/script_roads.h"
#include "support/temp_folder.h"

namespace {

using testsupport::GameRun;
using testsupport::RunGame;

// The first circuit race, flown at a person's pace: a restart in the air, a pause in flight with
// a new sensitivity, and three laps to the finish.
const std::string kRace = std::string(testsupport::kToTheFirstTrack) +
    "autopilot on human\n"
    "seconds 4\n"
    "press restartBtn\n"
    "frames 1\n"
    "seconds 7\n"
    "press menuBtn\n"
    "frames 1\n"
    "slider joystickSensitivitySlider 0.2\n"
    "frames 10\n"
    "press backBtn\n"
    "frames 1\n"
    "seconds 120\n"
    "print finishInfo\n";

// Binary mode keeps each byte as it is, which the comparisons of recordings need. A file that
// cannot be opened gives an empty string, not an error.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are on file before a game run started afterwards reads them.
void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Brings the finish text, which spans lines, into the form the replay prints: "Your
// time:\n00:40:00" becomes "Your time: 00:40:00".
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

/// The payload with its count of races (the first byte, for a few) one higher.
std::vector<std::uint8_t> OneMoreRace(std::vector<std::uint8_t> payload) {
  // Changes the function's own copy, so the caller's payload stays as it was. The payload must not
  // be empty, and a first byte of 255 would wrap to 0.
  ++payload.front();
  return payload;
}

// Each test has its own folder for scripts, recordings and the game's data, so best runs and
// preferences stored by one test do not show up in another. Runs within one test share that data.
class RecordAndReplay : public testing::Test {
 protected:
  /// Runs the game with these options in the test's own folder, with a time limit.
  GameRun Game(const std::string& options, const std::string& environment = "") {
    // `environment` stands between env and timeout so that it can hold NAME=value settings for the
    // run. The time limit turns a game that hangs into a run that ends after 300 seconds.
    return RunGame(options + " --data-dir '" + (folder_.Path() / "data").string() + "'",
                   "env HOME='" + folder_.Path().string() + "' " + environment + " timeout 300");
  }

  /// Flies `script` headless with --record into `file`; returns what the finish screen printed.
  std::string Record(const std::string& script, const std::filesystem::path& file) {
    // The script has to be on file before the game starts, because the game is given only its
    // path.
    Write(folder_.Path() / "race.script", script);
    const GameRun run = Game("--headless --script '" + (folder_.Path() / "race.script").string() + "' --record '" +
                             file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // Cuts out the text from "Your time:" up to the next line that starts with '['. If no such
    // line follows, the length works out larger than what is left, and substr takes the rest of
    // the output.
    const std::size_t at = run.output.find("Your time:\n");
    EXPECT_NE(at, std::string::npos) << run.output;
    return at == std::string::npos ? "" : run.output.substr(at, run.output.find("\n[", at) - at);
  }

  testsupport::TempFolder folder_{"dronesim-replay-run"};
};

TEST_F(RecordAndReplay, AHumanPaceRaceReplayedHeadlessFinishesInTheRecordedTime) {
  const std::filesystem::path file = folder_.Path() / "race.replay";
  const std::string finish = Record(kRace, file);
  // Record reports its own failures with EXPECT and carries on, so the test stops here when there
  // is no finish text to compare with.
  ASSERT_FALSE(finish.empty());
  std::cout << "[ replay   ] " << OneLine(finish) << ", recording of " << std::filesystem::file_size(file)
            << " bytes" << std::endl;

  const GameRun replay = Game("--headless --replay '" + file.string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.output;
  // The race left by the restart, then the one flown to the end.
  EXPECT_NE(replay.output.find("Race 1 of 2: Circuit race 1 at Meadow"), std::string::npos) << replay.output;
  EXPECT_NE(replay.output.find("Race 2 of 2: Circuit race 1 at Meadow"), std::string::npos) << replay.output;
  // The same text has to follow both "Finished:" and "Recorded:": the first is the time of the
  // replayed flight, the second the time kept in the recording. The newline at the end rules out a
  // longer text that merely starts alike.
  EXPECT_NE(replay.output.find("Finished: " + OneLine(finish) + "\n"), std::string::npos) << replay.output;
  EXPECT_NE(replay.output.find("Recorded: " + OneLine(finish) + "\n"), std::string::npos) << replay.output;
  EXPECT_EQ(replay.output.find("did not fly as recorded"), std::string::npos) << replay.output;
  // Finding "Race 2" right after the sentence shows that this verdict belongs to the first race,
  // the one that the restart broke off.
  EXPECT_NE(replay.output.find("The replay flew exactly as recorded.\nRace 2"), std::string::npos) << replay.output;
  EXPECT_NE(replay.output.rfind("The replay flew exactly as recorded.\n"), replay.output.find("flew exactly"));
}

// The arcade law as it was: a race recorded by the game before there was a choice of flight
// model (the shipped race script, in the file format of then) flies to the same frames today.
TEST_F(RecordAndReplay, AnArcadeRaceRecordedBeforeTheFlightModelsReplaysExactly) {
  const GameRun replay =
      Game("--headless --replay '" DRONESIM_SOURCE_DIR "/tests/data/arcade_race_before_flight_models.replay'");
  EXPECT_EQ(replay.status, 0) << replay.output;
  EXPECT_NE(replay.output.find("Finished: Your time: 00:40:33 This is a new record!!!\n"), std::string::npos)
      << replay.output;
  EXPECT_NE(replay.output.find("The replay flew exactly as recorded."), std::string::npos) << replay.output;
  EXPECT_EQ(replay.output.find("did not fly as recorded"), std::string::npos) << replay.output;
}

// A realistic run keeps its model and setup: replayed with the settings at their defaults
// (arcade), it flies in the model it was flown in, to the same time.
TEST_F(RecordAndReplay, ARealisticRaceReplaysInItsOwnModelExactly) {
  const std::filesystem::path file = folder_.Path() / "realistic.replay";
  const std::string script = "frames 2\npress SettingsBtn\nframes 1\npress ratesBtn\npress airframeBtn\n"
                             "press FreestyleRatesBtn\npress ratesBackBtn\npress flightModelBtn\npress backBtn\n"
                             "frames 1\npress SinglePlayerBtn\nframes 1\npress LocationItem\npress OkBtn\n"
                             "frames 1\npress TrackItem\npress GoBtn\nframes 1\nautopilot on\nseconds 120\n"
                             "print finishInfo\nprint flightModel\n";
  const std::filesystem::path scriptFile = folder_.Path() / "realistic.script";
  Write(scriptFile, script);
  const GameRun flown = Game("--headless --script '" + scriptFile.string() + "' --record '" + file.string() + "'");
  ASSERT_EQ(flown.status, 0) << flown.output;
  ASSERT_NE(flown.output.find("Flown in the realistic model (5-inch)"), std::string::npos) << flown.output;
  const std::size_t time = flown.output.find("Your time:\n");
  ASSERT_NE(time, std::string::npos) << flown.output;
  const std::string raceTime = flown.output.substr(time + 11, 8);

  std::filesystem::remove_all(folder_.Path() / "data");
  const GameRun replay = Game("--headless --replay '" + file.string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.output;
  EXPECT_NE(replay.output.find("Finished: Your time: " + raceTime), std::string::npos) << replay.output;
  EXPECT_NE(replay.output.find("The replay flew exactly as recorded."), std::string::npos) << replay.output;
}

// The options opened and closed again and again in flight: the world keeps its part of a step
// through each pause, so the race flies and times exactly as without them, and replays exactly.
TEST_F(RecordAndReplay, PausesInFlightCostNeitherFlightNorRaceTime) {
  const std::string start = std::string(testsupport::kToTheFirstTrack) + "autopilot on\n";
  const std::string end = "seconds 120\nprint finishInfo\n";
  std::string paused = start;
  for (int i = 0; i < 55; ++i) paused += "frames 37\npress menuBtn\nframes 1\npress backBtn\n";
  const std::string without = Record(start + end, folder_.Path() / "plain.replay");
  // A first best time, as the run without pauses had it.
  std::filesystem::remove_all(folder_.Path() / "data");
  const std::filesystem::path file = folder_.Path() / "paused.replay";
  const std::string with = Record(paused + end, file);
  ASSERT_FALSE(without.empty());
  EXPECT_EQ(with, without);
  const GameRun replay = Game("--headless --replay '" + file.string() + "'");
  EXPECT_EQ(replay.status, 0) << replay.output;
  EXPECT_NE(replay.output.find("The replay flew exactly as recorded."), std::string::npos) << replay.output;
}

TEST_F(RecordAndReplay, WithAWindowTheReplayIsShownAtThePaceItWasFlown) {
  const std::filesystem::path file = folder_.Path() / "short.replay";
  Write(folder_.Path() / "short.script",
        std::string(testsupport::kToTheFirstTrack) + "autopilot on\nseconds 1.5\n");
  const GameRun recorded = Game("--headless --script '" + (folder_.Path() / "short.script").string() +
                                "' --record '" + file.string() + "'");
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  // A steady clock never jumps, so a change of the system time during the run cannot spoil the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  // Without --headless the game opens a window; the environment setting puts it on SDL's offscreen
  // driver, so no display is needed.
  const GameRun shown = Game("--replay '" + file.string() + "'", "SDL_VIDEODRIVER=offscreen");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(shown.status, 0) << shown.output;
  // The race's second and a half in real time, then a moment on its last picture (headless, the
  // same replay takes a few hundredths of a second).
  EXPECT_GT(seconds, 1.5 + 2) << shown.output;
  EXPECT_NE(shown.output.find("window"), std::string::npos) << "drawn in a window: " << shown.output;
  // The script stops a second and a half into the race, long before the finish, so the replay has
  // to report a race that was left.
  EXPECT_NE(shown.output.find("Not finished: left at"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("The replay flew exactly as recorded"), std::string::npos) << shown.output;
}

TEST_F(RecordAndReplay, TheStateSaysWhenTheGhostOfTheBestRunFlies) {
  // Asks for the state three times: in the first race, after a completed run and a restart, and
  // after the ghost is switched off in the options. The frame before each `state` lets the button
  // presses take effect.
  Write(folder_.Path() / "twice.script",
        std::string(testsupport::kToTheFirstTrack) +
        "autopilot on\nframes 1\nstate\nseconds 120\npress restartBtn\nframes 1\nstate\n"
        "press menuBtn\nframes 1\npress ghostBtn\npress backBtn\nframes 1\nstate\n");
  const GameRun run = Game("--headless --script '" + (folder_.Path() / "twice.script").string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<nlohmann::json> states;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // The output mixes other lines with the states. A state is one line of JSON starting with '{',
    // so the rest is passed over.
    if (line.starts_with("{")) states.push_back(nlohmann::json::parse(line));
  }
  // The checks below index three states, so the test must stop here if there are fewer.
  ASSERT_EQ(states.size(), 3u) << run.output;
  EXPECT_EQ(states[0]["race"]["ghost"], false) << "no best run yet";
  EXPECT_EQ(states[1]["race"]["ghost"], true) << "the first run is the best";
  EXPECT_EQ(states[2]["race"]["ghost"], false) << "switched off";
  // Preferences are listed as text, hence "0" and not a number or false.
  EXPECT_EQ(states[2]["prefs"]["Ghost"], "0");
  // Its file, beside the store.
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "data" / "ghosts" / "Meadow_Circuit%20race%201.ghost"));
}

TEST_F(RecordAndReplay, ADamagedOrForeignFileIsRefusedBeforeTheGameStarts) {
  const std::filesystem::path good = folder_.Path() / "good.replay";
  Write(folder_.Path() / "short.script",
        std::string(testsupport::kToTheFirstTrack) + "autopilot on\nseconds 1\n");
  ASSERT_EQ(Game("--headless --script '" + (folder_.Path() / "short.script").string() + "' --record '" +
                 good.string() + "'")
                .status,
            0);
  const std::string bytes = Read(good);
  ASSERT_GT(bytes.size(), 100u);
  auto changed = [&](const std::function<void(std::string&)>& change) {
    std::string b = bytes;
    change(b);
    return b;
  };
  // The good file's races in an envelope of another version, or cut short inside a sound one.
  const std::vector<std::uint8_t> payload(bytes.begin() + 6, bytes.end() - 4);
  auto packed = [](std::uint16_t version, const std::vector<std::uint8_t>& races) {
    const std::vector<std::uint8_t> file = VersionedFile::Pack("DSRP", version, races);
    return std::string(file.begin(), file.end());
  };
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } kCases[] = {
      {"empty", "", "is not a replay file"},
      {"a place file", Read(DRONESIM_SOURCE_DIR "/assets/places/meadow.json"), "is not a replay file"},
      {"cut short", bytes.substr(0, bytes.size() - 9), "checksum does not match"},
      {"one byte changed", changed([](std::string& b) { b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x04); }),
       "checksum does not match"},
      {"from a newer game", packed(ReplayFile::kVersion + 1, payload),
       "has format version " + std::to_string(ReplayFile::kVersion + 1)},
      {"its races cut short", packed(ReplayFile::kVersion, std::vector<std::uint8_t>(payload.begin(), payload.end() - 30)),
       "does not hold races the game can replay"},
      {"a race more than it holds", packed(ReplayFile::kVersion, OneMoreRace(payload)), "does not hold races the game can replay"},
      {"a flight model that names none", packed(ReplayFile::kVersion, [&] {
         std::vector<std::uint8_t> p = payload;
         p.back() = 7;
         return p;
       }()),
       "its flight model is damaged"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder_.Path() / "broken.replay";
    Write(file, c.bytes);
    const GameRun run = Game("--headless --replay '" + file.string() + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("replay file " + file.string() + " "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Race 1"), std::string::npos) << "nothing was flown: " << run.output;
  }
  // A file of the version before the flight model was kept: the same race without
  // its last byte (the arcade model's), which reads as arcade and flies as recorded.
  {
    const std::filesystem::path file = folder_.Path() / "first.replay";
    Write(file, packed(2, std::vector<std::uint8_t>(payload.begin(), payload.end() - 1)));
    const GameRun run = Game("--headless --replay '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The replay flew exactly as recorded."), std::string::npos) << run.output;
  }
  const GameRun missing = Game("--headless --replay '" + (folder_.Path() / "none.replay").string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("none.replay does not exist"), std::string::npos) << missing.output;
  const GameRun folder = Game("--headless --replay '" + folder_.Path().string() + "'");
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.output.find("is a folder"), std::string::npos) << folder.output;
  const GameRun both = Game("--headless --replay '" + good.string() + "' --record '" + good.string() + "'");
  EXPECT_EQ(both.status, 2) << both.output;
  EXPECT_EQ(Read(good), bytes) << "a refused run writes no recording";

  // A recording of a race the places do not have any more: the Meadow is called otherwise now.
  std::filesystem::create_directories(folder_.Path() / "places");
  std::string place = Read(DRONESIM_SOURCE_DIR "/assets/places/meadow.json");
  place.replace(place.find("\"Meadow\""), 8, "\"Pasture\"");
  Write(folder_.Path() / "places" / "pasture.json", place);
  const GameRun elsewhere =
      Game("--headless --places '" + (folder_.Path() / "places").string() + "' --replay '" + good.string() + "'");
  EXPECT_EQ(elsewhere.status, 1) << elsewhere.output;
  EXPECT_NE(elsewhere.output.find("Cannot replay it: the places have no \"Circuit race 1\" at \"Meadow\""),
            std::string::npos)
      << elsewhere.output;

  // A recording that cannot be written is refused before anything is flown.
  const GameRun unwritable = Game("--headless --frames 1 --record '" + folder_.Path().string() + "'");
  EXPECT_EQ(unwritable.status, 1) << unwritable.output;
  EXPECT_NE(unwritable.output.find("--record: " + folder_.Path().string() + " is a folder"), std::string::npos)
      << unwritable.output;
}

}  // namespace
