#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

// The leak checker runs at exit in a sanitized build; this is about it surviving what the GL
// driver's libraries leave there, not about the game.

#if defined(__SANITIZE_ADDRESS__)
#define DRONESIM_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRONESIM_LEAK_CHECKED 1
#endif
#endif

namespace {

TEST(LeakCheckAtExit, SurvivesALoadedLibrarysThreadLocalBlockSixteenBytesIntoAPage) {
#ifndef DRONESIM_LEAK_CHECKED
  GTEST_SKIP() << "built without the sanitizers: no leak check at exit";
#endif
  // A library's block at that offset made the checker's tracer die at the exit of a render test
  // that had passed, whenever the environment put the driver's block there.
  const std::string command = std::string(DRONESIM_TLS_PROBE) + " " + DRONESIM_TLS_MODULE + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  ASSERT_NE(output.find("thread-local block at page offset 16\n"), std::string::npos)
      << "the probe could not place the block where it matters, so this proves nothing:\n" << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << output;
}

}  // namespace
