#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

/// True inside the process that RerunInFreshProcess started.
inline bool InFreshProcess() { return std::getenv("DRONESIM_FRESH_PROCESS") != nullptr; }

/// Runs the current test again in a new process of this test binary, with HOME at `home` and
/// XDG_DATA_HOME at `home`/data, for behaviour only a process that never opened a store shows.
/// Fails the test when the child does not pass.
inline void RerunInFreshProcess(const std::filesystem::path& home) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    setenv("DRONESIM_FRESH_PROCESS", "1", 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    execl("/proc/self/exe", "dronesim_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace testsupport
