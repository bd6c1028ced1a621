#include "platform/core/check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "support/release_checks.h"

namespace {

using platform::LogLevel;

TEST(CheckTest, TheTestsStopAtAFailedCheckNamingTheFileTheLineAndWhatIsMissing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(platform::Check::Stops()) << "the test runner makes every failed check stop";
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

}  // namespace
