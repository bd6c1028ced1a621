/*
 * Runs the game headless through its command line and judges it by exit status and printed output.
 * The first run names no place folder and must finish its 30 frames; the second points at a folder
 * whose one file is faulty and must stop before a frame runs. The place folder lies inside the
 * data folder, so the final removal clears both.
 */
#include <gtest/gtest.h>

#include "support/run_game.h"
#include "support/temp_folder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

using testsupport::GameRun;
using testsupport::RunGame;

TEST(PlaceCommandLine, TheGameRunsOnTheShippedPlacesAndRefusesABadPlaceFileWithStatus1) {
  const testsupport::TempFolder folder("dronesim-place-cli");
  const std::filesystem::path& data = folder.Path();
  const std::filesystem::path bad = data / "places";
  std::filesystem::create_directories(bad);

  const GameRun good = RunGame("--headless --frames 30 --frame-ms 16 --data-dir " + data.string());
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("ran 30 frames"), std::string::npos) << good.output;

  std::ofstream(bad / "meadow.json") << R"({"name": "Meadow", "menuCamera": {"position": [0, 2]}, "tracks": []})";
  const GameRun refused = RunGame("--headless --frames 30 --data-dir " + data.string() + " --places " + bad.string());
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("place file " + (bad / "meadow.json").string() +
                                ": menuCamera.position: expected 3 numbers"),
            std::string::npos)
      << refused.output;
  // The first run shows that a finished run prints "ran 30 frames", so the prefix alone covers a
  // run of another length.
  EXPECT_EQ(refused.output.find("ran "), std::string::npos) << "no frame runs on a bad place";
  std::filesystem::remove_all(data);
}

}  // namespace
