// The pool that flies posted runs: its bounded queue and each flight's budget of time and
// memory, with stand-in flight programs that overrun on purpose.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "board/board_verifier.h"
#include "support/temp_folder.h"

namespace {

using testsupport::TempFolder;

/// A flight program that runs this shell text instead of flying.
std::filesystem::path StandIn(const TempFolder& folder, const std::string& body) {
  const std::filesystem::path program = folder.Path() / "flight";
  std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

TEST(VerifierTest, AFullPoolRefusesAtOnceWithARetryTimeAndTakesRunsAgainOnceFree) {
  TempFolder folder("dronesim-verifier");
  board::Verifier verifier(StandIn(folder, "sleep 1; echo '{\"error\":\"stand-in\"}'"), folder.Path(),
                           {/*workers*/ 1, /*queue*/ 1, /*seconds*/ 20, /*memory*/ 256});
  std::optional<std::future<board::Verifier::Outcome>> flying = verifier.Submit({1});
  ASSERT_TRUE(flying);
  // Once the worker has it, one more may wait; the next is refused.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::optional<std::future<board::Verifier::Outcome>> waiting;
  while (!waiting && std::chrono::steady_clock::now() < until) {
    waiting = verifier.Submit({2});
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(verifier.Submit({3})) << "a full pool must refuse";
  EXPECT_GE(verifier.RetryAfterSeconds(), 1);
  EXPECT_EQ(flying->get().run.error, "stand-in");
  EXPECT_EQ(waiting->get().run.error, "stand-in");
  EXPECT_TRUE(verifier.Submit({4})) << "a free pool takes runs again";
}

TEST(VerifierTest, AFlightOverItsTimeIsKilledAndItsRunRefused) {
  TempFolder folder("dronesim-verifier");
  board::Verifier verifier(StandIn(folder, "exec sleep 30"), folder.Path(), {1, 0, 1, 256});
  const auto start = std::chrono::steady_clock::now();
  const board::Verifier::Outcome outcome = verifier.FlyNow(std::vector<std::uint8_t>(100000, 7));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(outcome.overBudget);
  EXPECT_NE(outcome.run.error.find("took longer"), std::string::npos) << outcome.run.error;
}

TEST(VerifierTest, AFlightOverItsMemoryDiesAndItsRunIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit on it allows";
#endif
  TempFolder folder("dronesim-verifier");
  // tail keeps the last line, and zeros hold no line break: it grows until the limit stops it.
  board::Verifier verifier(StandIn(folder, "head -c 2000000000 /dev/zero | tail -n 1 > /dev/null && echo '{}'"),
                           folder.Path(), {1, 0, 20, 64});
  const board::Verifier::Outcome outcome = verifier.FlyNow(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_TRUE(outcome.overBudget);
  EXPECT_NE(outcome.run.error.find("budget"), std::string::npos) << outcome.run.error;
}

TEST(VerifierTest, AFlightThatAnswersNothingUsableIsRefused) {
  TempFolder folder("dronesim-verifier");
  for (const char* body : {"echo 'not json'", "exit 3", "echo '{\"hundredths\": \"many\"}'"}) {
    board::Verifier verifier(StandIn(folder, body), folder.Path(), {1, 0, 20, 256});
    const board::Verifier::Outcome outcome = verifier.FlyNow(std::vector<std::uint8_t>{1});
    EXPECT_TRUE(outcome.overBudget) << body;
    EXPECT_FALSE(outcome.run.error.empty()) << body;
    EXPECT_EQ(outcome.run.hundredths, 0) << body;
  }
}

}  // namespace
