#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_game.h"
#include "support/temp_folder.h"

#include <array>
#include <filesystem>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

using testsupport::GameRun;
using testsupport::RunGame;

TEST(CommandLine, HeadlessRunsTheAskedFramesAndExitsCleanly) {
  const GameRun run = RunGame("--headless --frames 30 --frame-ms 16");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ran 30 frames"), std::string::npos) << run.output;
}

TEST(CommandLine, HelpListsTheOptionsAndAnUnknownOptionPrintsUsageWithStatus2) {
  const GameRun help = RunGame("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--headless"), std::string::npos);
  EXPECT_NE(help.output.find("--frames"), std::string::npos);
  // The game may be installed anywhere: no folder of the machine it was built on.
  EXPECT_EQ(help.output.find(DRONESIM_SOURCE_DIR "/assets"), std::string::npos) << help.output;

  const GameRun version = RunGame("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.output, testing::MatchesRegex("dronesim [0-9]+\\.[0-9]+\\.[0-9]+\n"));

  const GameRun bad = RunGame("--no-such-option");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("Usage"), std::string::npos) << bad.output;
}

struct RefusedCase {
  std::string args;
  int status;
  std::string message;
};

// Each refused before a frame runs, with the reason; a usage error exits with 2. The runs get a
// home of their own and a time limit, so a refusal that is missing can neither touch the
// player's data folder nor hang the suite.
TEST(CommandLine, ValuesThatCannotWorkAreRefusedWithAReason) {
  testsupport::TempFolder home("dronesim-refused");
  const std::string data = (home.Path() / "data").string();
  const std::string shot = (home.Path() / "shot.png").string();
  const std::string environment =
      "env HOME=" + home.Path().string() + " XDG_DATA_HOME=" + data + " timeout 60";
  const RefusedCase cases[] = {
      {"--headless --frame-ms nan --frames 1", 2, "--frame-ms: expected a number of milliseconds above 0, not nan"},
      {"--headless --frame-ms inf --frames 1", 2, "--frame-ms: expected a number of milliseconds above 0, not inf"},
      {"--headless --frame-ms -16 --frames 1", 2, "--frame-ms: expected a number of milliseconds above 0, not -16"},
      {"--headless --frames 9223372036854775808", 2,
       "--frames: expected a whole number from 0 to 9223372036854775807, not 9223372036854775808"},
      {"--headless --frames 1e3", 2, "--frames: expected a whole number"},
      {"--headless --frames -1", 2, "--frames: expected a whole number"},
      {"--headless --frames " + std::string(5000, '9'), 2, "not 9999999999999999999999999999999999999999...\n"},
      {"--headless --frames 1 --data-dir ''", 2, "--data-dir: expected a name, not an empty text"},
      {"--headless --script ''", 2, "--script: expected a name, not an empty text"},
      {"--headless --frames 1 --places ''", 2, "--places: expected a name, not an empty text"},
      {"--headless --frames 1 --data-dir " + data + " --screenshot " + shot, 2,
       "--screenshot: needs a window, so it cannot be used with --headless"},
      {"--headless --data-dir " + data + " --script " + home.Path().string(), 1,
       "cannot read the script " + home.Path().string() + ": it is a folder, not a file"},
  };
  for (const RefusedCase& c : cases) {
    const GameRun run = RunGame(c.args, environment);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output.substr(0, 2000);
    EXPECT_EQ(run.output.find("ran 1 frames"), std::string::npos) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(shot));
  // Nothing was opened in the home's own data folder.
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "data" / "dronesim"));
}

TEST(CommandLine, FramesAreCountedInDecimal) {
  testsupport::TempFolder data("dronesim-frames");
  const GameRun run = RunGame("--headless --frames 010 --frame-ms 1 --data-dir " + data.Path().string());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ran 10 frames"), std::string::npos) << run.output;
}

// A run that ends early for want of a window still shuts down as every run does.
TEST(CommandLine, AWindowThatCannotOpenEndsTheRunWithStatus1AfterTheSharedShutDown) {
  testsupport::TempFolder data("dronesim-no-window");
  const GameRun run = RunGame("--frames 1 --data-dir " + data.Path().string(),
                              "env DISPLAY=:0 SDL_VIDEODRIVER=no-such-driver timeout 120");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("ran 0 frames"), std::string::npos) << run.output;
}

// Without a sound card ALSA and OpenAL Soft each complain in their own words; the player sees
// the game's one warning, and -v (or OpenAL Soft's own log setting) shows the rest. ALSOFT_DRIVERS
// and ALSA_CARD give every machine the same missing card.
TEST(CommandLine, TheSoundLibrariesOwnMessagesShowOnlyWhenAskedFor) {
  testsupport::TempFolder home("dronesim-chatter");
  const std::string environment = "env -u ALSOFT_LOGLEVEL -u ALSOFT_LOGFILE HOME=" + home.Path().string() +
                                  " ALSOFT_DRIVERS=alsa ALSA_CARD=NoSuchCard SDL_VIDEODRIVER=offscreen";
  const std::string args = "--frames 1 --window-size 64 64 --data-dir " + (home.Path() / "data").string();
  struct Case {
    std::string args, environment;
    bool alsa, openal;
  };
  const Case cases[] = {
      {args, "", false, false},
      {args + " -v", "", true, true},
      {args, " ALSOFT_LOGLEVEL=1", false, true},
  };
  for (const Case& c : cases) {
    const GameRun run = RunGame(c.args, environment + c.environment + " timeout 120");
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;
    EXPECT_EQ(output.find("ALSA lib") != std::string::npos, c.alsa) << c.args << c.environment << "\n" << output;
    EXPECT_EQ(output.find("AL lib:") != std::string::npos, c.openal) << c.args << c.environment << "\n" << output;
    const std::size_t warning = output.find("no sound device: running silent");
    EXPECT_NE(warning, std::string::npos) << output;
    EXPECT_EQ(output.find("no sound device", warning + 1), std::string::npos) << "said once\n" << output;
  }
}

TEST(CommandLine, AScreenshotWithoutADisplayIsRefused) {
  testsupport::TempFolder home("dronesim-no-display");
  const std::string shot = (home.Path() / "shot.png").string();
  const GameRun run = RunGame("--frames 1 --data-dir " + home.Path().string() + " --screenshot " + shot,
                              "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy timeout 120");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("--screenshot needs a window, and no display was found"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(shot));
}

}  // namespace

namespace {

TEST(CommandLine, AGameThatEndsWhileItsAnalyticsCheckRunsExitsCleanly) {
  // One frame starts the analytics check on its worker thread; the process ends at once. The
  // check must be over before the event log and the log are torn down at exit.
  for (int run = 0; run < 10; ++run) {
    const GameRun result = RunGame("--headless --frames 1 --frame-ms 16 --data-dir /tmp/dronesim-exit-test");
    ASSERT_EQ(result.status, 0) << "run " << run << ":\n" << result.output;
  }
}

}  // namespace

namespace {

TEST(CommandLine, WithoutADisplayTheAutopilotFliesTheFirstRaceAndReportsTheFinish) {
  const GameRun run = RunGame("", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy");
  const std::string& output = run.output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("No display found"), std::string::npos) << output;
  EXPECT_NE(output.find("next gate 2/"), std::string::npos) << output;
  EXPECT_NE(output.find("lap 2/3"), std::string::npos) << output;
  EXPECT_NE(output.find("Finished: Your time: "), std::string::npos) << output;
}

}  // namespace

namespace {

TEST(CommandLine, AnalyticsPrintsTheRecordedEventsAsATableOfNameParameterAndCount) {
  const testsupport::TempFolder folder("dronesim-analytics-cli");
  const std::filesystem::path& data = folder.Path();
  const GameRun empty = RunGame("--analytics --data-dir " + data.string());
  EXPECT_EQ(empty.status, 0) << empty.output;
  EXPECT_NE(empty.output.find("(no events recorded)"), std::string::npos) << empty.output;

  const GameRun race = RunGame("--headless --script " DRONESIM_SOURCE_DIR "/scripts/race.script --data-dir " + data.string());
  ASSERT_EQ(race.status, 0) << race.output;
  const GameRun table = RunGame("--analytics --data-dir " + data.string());
  EXPECT_EQ(table.status, 0) << table.output;
  EXPECT_NE(table.output.find("name"), std::string::npos);
  EXPECT_NE(table.output.find("parameter"), std::string::npos);
  // One finished race: its event with the empty parameter, counted once.
  EXPECT_NE(table.output.find("track_CircuitRaceFinish"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("  1\n"), std::string::npos) << table.output;
  std::filesystem::remove_all(data);
}

}  // namespace
