#include <gtest/gtest.h>

#include "support/run_game.h"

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

  const GameRun bad = RunGame("--no-such-option");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("Usage"), std::string::npos) << bad.output;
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
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "dronesim-analytics-cli";
  std::filesystem::remove_all(data);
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
