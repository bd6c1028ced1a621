/*
 * Exercises the failed-check macro in its two modes and the path shortening behind its message.
 * With stopping on, a failed check must end the process, which a death test observes in a child
 * process. While a testsupport::ReleaseChecks object is in scope, the same macro must log an error
 * and read false instead. The path cases then hand ProjectPath a file and a root directly, so they
 * don't depend on where this build lies.
 */
#include "platform/core/check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "support/release_checks.h"

namespace {

using platform::LogLevel;

TEST(CheckTest, TheTestsStopAtAFailedCheckNamingTheFileTheLineAndWhatIsMissing) {
  // The threadsafe style runs the test binary anew for the child instead of only forking, so locks
  // held by other threads can't hang it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(platform::Check::Stops()) << "the test runner makes every failed check stop";
  // The macro must stay on the very next line, because its message carries that line's number.
  const int line = __LINE__ + 1;
  EXPECT_DEATH(DRONESIM_CHECK(false, "the thing"),
               fmt::format("tests/platform/core/check_test.cpp:{}: the thing is missing: the scene set-up must provide it", line));
  EXPECT_TRUE(DRONESIM_CHECK(true, "nothing")) << "a check that holds lets the caller on";
}

TEST(CheckTest, AReleaseBuildLogsTheFailedCheckAsAnErrorAndReadsFalse) {
  testsupport::ReleaseChecks release;
  platform::LogCapture log;
  const int* missing = nullptr;
  const int line = __LINE__ + 1;
  EXPECT_FALSE(DRONESIM_CHECK(missing, "the pointer"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, fmt::format("tests/platform/core/check_test.cpp:{}: the pointer is missing: "
                                                        "the scene set-up must provide it", line)));
}

// The message names the file from the project's root on, wherever the checkout lies: below a
// folder named src (~/src/dronesim), tests/ or one named like the project's own folders too.
TEST(CheckTest, TheFileIsNamedFromTheProjectRootWhereverTheCheckoutLies) {
  // The dronesim-old case begins with the root's text but lies in a sibling folder, so it must
  // come back whole.
  const struct {
    const char* root;
    const char* file;
    const char* named;
  } cases[] = {
      {"/home/pilot/src/dronesim", "/home/pilot/src/dronesim/tests/platform/core/check_test.cpp",
       "tests/platform/core/check_test.cpp"},
      {"/home/pilot/src/dronesim", "/home/pilot/src/dronesim/src/world/hole.cpp", "src/world/hole.cpp"},
      {"/srv/tests/src/game/", "/srv/tests/src/game/src/game/main_controller.cpp", "src/game/main_controller.cpp"},
      {"/home/pilot/dronesim", "/home/pilot/dronesim-old/src/x.cpp", "/home/pilot/dronesim-old/src/x.cpp"},
      {"/home/pilot/dronesim", "/usr/include/glm/glm.hpp", "/usr/include/glm/glm.hpp"},
      {"/home/pilot/dronesim", "../../src/world/hole.cpp", "src/world/hole.cpp"},
      {"/home/pilot/dronesim", "./tests/world/hole_test.cpp", "tests/world/hole_test.cpp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Check::ProjectPath(c.file, c.root), c.named) << c.file << " under " << c.root;
  }
  // This build's own root: this very file.
  EXPECT_EQ(platform::Check::ProjectPath(__FILE__), "tests/platform/core/check_test.cpp");
}

}  // namespace
