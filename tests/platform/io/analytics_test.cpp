/*
 * Tests the process-wide event log, which writes to a SQLite file or to memory. Events go in
 * through LogEvent and come back through Events and Counts, while a second raw connection looks at
 * the file itself to confirm what was really stored. Further tests damage the file, lock it, kill
 * the writing process or take away the data folder, and check that the log carries on and warns
 * where something went wrong. Because the log is global, each test opens the target it needs, and
 * the fixture puts an in-memory log back afterwards.
 */
#include "platform/io/analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/core/log.h"
#include "support/raw_db.h"
#include "support/fresh_process.h"
#include "support/temp_folder.h"
#include "support/warned.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testsupport::RawDb;

// Wall-clock milliseconds since the epoch, the same scale as the time_ms column, so rows can be
// bracketed between two readings.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

using testsupport::Warned;

// A private folder per test, and the process-wide log put back afterwards: an empty in-memory
// log with collection on, and the environment as it was.
class AnalyticsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      // nullopt records a variable that was not set, which differs from one set to an empty
      // string. TearDown needs this to choose between setenv and unsetenv.
      savedEnvironment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    Analytics::OpenInMemory();
    Analytics::SetCollectionEnabled(true);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the log has moved off the
    // test's file by the time the temporary folder goes.
    Analytics::OpenInMemory();
    Analytics::SetCollectionEnabled(true);
    for (const auto& [name, value] : savedEnvironment) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }
  std::vector<fs::path> FilesStartingWith(const std::string& prefix) const { return temp.FilesStartingWith(prefix); }

  testsupport::TempFolder temp{"dronesim-analytics"};
  // Members are initialised in the order they are declared: folder needs temp, and file needs
  // folder, so these three must keep their order.
  fs::path folder = temp.Path();
  fs::path file = folder / "analytics.db";
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment;
};

TEST_F(AnalyticsTest, EventsAreRecordedInOrderWithParameterValueAndTime) {
  // Quotes and SQL fragments must be stored as plain text, and empty strings and the int limits
  // must come back unchanged. The explicit length 10 keeps the NUL and the six characters after it
  // in the parameter.
  const std::vector<AnalyticsEvent> logged = {
      {"race_start", "track", 3},
      {"it's \"quoted\"'); DROP TABLE events; --", "lap'); DELETE FROM events WHERE '1'='1", -1},
      {"gate_missed", "", INT_MIN},
      {"", "no name", INT_MAX},
      {"ünïcödé ✈", std::string("nul\0inside", 10), 0},
      {"race_start", "track", 3},  // the same event again is a second row
  };
  Analytics::Open(file);
  // Asserted first, because a log that had gone elsewhere would make the raw checks of this file
  // meaningless.
  ASSERT_EQ(Analytics::File(), file);
  const std::int64_t before = NowMs();
  for (const AnalyticsEvent& event : logged) Analytics::LogEvent(event.name, event.parameter, event.value);
  const std::int64_t after = NowMs();
  EXPECT_EQ(Analytics::Events(), logged);

  // Each row carries the time it was logged, and the table is still whole.
  RawDb raw(file);
  // Had the SQL in the second event been executed, the table would be gone or short of rows.
  EXPECT_EQ(raw.Integer("SELECT COUNT(*) FROM events"), static_cast<std::int64_t>(logged.size()));
  EXPECT_GE(raw.Integer("SELECT MIN(time_ms) FROM events"), before);
  EXPECT_LE(raw.Integer("SELECT MAX(time_ms) FROM events"), after);
}

TEST_F(AnalyticsTest, CountsGroupByNameAndParameterSortedByName) {
  Analytics::LogEvent("race_start", "track", 1);
  Analytics::LogEvent("gate", "index", 0);
  Analytics::LogEvent("race_start", "track", 2);
  Analytics::LogEvent("gate", "index", 1);
  Analytics::LogEvent("gate", "time", 1200);
  Analytics::LogEvent("gate", "index", 2);
  Analytics::LogEvent("crash", "speed", 14);
  using Count = std::tuple<std::string, std::string, int>;
  // Counts tallies rows and ignores the values: gate/index was logged with 0, 1 and 2 and gives 3.
  // Within one name the parameters are in order too, index before time.
  EXPECT_THAT(Analytics::Counts(), ElementsAre(Count{"crash", "speed", 1}, Count{"gate", "index", 3},
                                               Count{"gate", "time", 1}, Count{"race_start", "track", 2}));
}

TEST_F(AnalyticsTest, NothingIsRecordedWhileCollectionIsDisabled) {
  Analytics::Open(file);
  Analytics::LogEvent("before", "n", 1);
  Analytics::SetCollectionEnabled(false);
  EXPECT_FALSE(Analytics::CollectionEnabled());
  Analytics::LogEvent("while_off", "n", 2);
  Analytics::LogEvent("while_off", "n", 3);
  Analytics::Open(file);  // reopening does not turn it back on
  Analytics::LogEvent("while_off", "n", 4);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"before", "n", 1}));

  Analytics::SetCollectionEnabled(true);
  // Events logged while collection was off are dropped rather than held back, so only this one
  // joins the first.
  Analytics::LogEvent("after", "n", 5);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"before", "n", 1}, AnalyticsEvent{"after", "n", 5}));
  EXPECT_TRUE(Analytics::Counts() == (std::vector<std::tuple<std::string, std::string, int>>{
                                         {"after", "n", 1}, {"before", "n", 1}}));
}

TEST_F(AnalyticsTest, TheFileSurvivesReopeningAndIsCommittedAtOnce) {
  Analytics::Open(file);
  Analytics::LogEvent("race_start", "track", 1);
  Analytics::LogEvent("race_end", "seconds", 95);
  // Still open: another connection sees both rows, nothing waits for a close.
  EXPECT_EQ(RawDb(file).Integer("SELECT COUNT(*) FROM events"), 2);

  // Moving to memory starts an empty log and leaves the file alone; opening the file again below
  // finds the old rows and appends to them.
  Analytics::OpenInMemory();
  EXPECT_TRUE(Analytics::File().empty());
  EXPECT_TRUE(Analytics::Events().empty());

  Analytics::Open(file);
  Analytics::LogEvent("race_start", "track", 2);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 1},
                                               AnalyticsEvent{"race_end", "seconds", 95},
                                               AnalyticsEvent{"race_start", "track", 2}));
}

TEST_F(AnalyticsTest, EventsSurviveAKilledProcess) {
  // The parent has only an in-memory log at this point. The file is first opened in the child, so
  // no connection to it is carried across the fork, which SQLite forbids.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    Analytics::Open(file);
    Analytics::LogEvent("race_start", "track", 4);
    Analytics::LogEvent("gate", "index", 0);
    kill(getpid(), SIGKILL);  // no close, no checkpoint, no destructors
    // Reached only if the kill fails. It ends the child without running the rest of the test a
    // second time, and the signal check below then fails.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  Analytics::Open(file);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 4},
                                               AnalyticsEvent{"gate", "index", 0}));
}

TEST_F(AnalyticsTest, DamagedFileIsMovedAsideAndAFreshLogStarted) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& file);
  };
  // The first file is no database at all. The second is a sound database whose events table has
  // other columns, so it can be told apart only by looking at the table's layout.
  const Case cases[] = {
      {"text", [](const fs::path& f) { std::ofstream(f, std::ios::binary) << "this is not a database\n"; }},
      {"another table of that name",
       [](const fs::path& f) {
         RawDb raw(f);
         raw.Exec("CREATE TABLE events (name TEXT, count INTEGER)");
         raw.Exec("INSERT INTO events VALUES ('race_start', 3)");
       }},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    // Also clears the file set aside by the previous case, which would otherwise break the count
    // of exactly one below.
    for (const fs::path& old : FilesStartingWith("analytics.db")) fs::remove(old);
    c.make(file);
    std::ifstream in(file, std::ios::binary);
    // The bytes are taken before Open, so that the file moved aside can be shown to be the
    // untouched original.
    const std::string original{std::istreambuf_iterator<char>(in), {}};

    LogCapture log;
    Analytics::Open(file);
    EXPECT_EQ(Analytics::File(), file) << c.what;
    EXPECT_TRUE(Analytics::Events().empty()) << c.what;
    Analytics::LogEvent("race_start", "track", 1);

    const std::vector<fs::path> aside = FilesStartingWith("analytics.db.damaged-");
    ASSERT_EQ(aside.size(), 1u) << c.what;
    std::ifstream kept(aside[0], std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == original) << c.what;
    EXPECT_TRUE(Warned(log, {"Analytics: " + file.string() + " is damaged", "moved it to " + aside[0].string()}))
        << c.what;
    // Leaving the file and opening it again shows that the replacement is accepted as a good log
    // and kept the new event.
    Analytics::OpenInMemory();
    Analytics::Open(file);
    EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 1})) << c.what;
  }
}

// The extra note column makes the table differ from the expected layout, so the file counts as
// damaged although its rows are readable. Both events must be carried into the new log, ahead of
// the one logged afterwards.
TEST_F(AnalyticsTest, DamagedLogKeepsTheEventsThatCanBeRead) {
  {
    RawDb raw(file);
    raw.Exec("CREATE TABLE events (id INTEGER PRIMARY KEY, name TEXT NOT NULL, parameter TEXT NOT NULL, "
             "value INTEGER NOT NULL, time_ms INTEGER NOT NULL, note TEXT)");
    raw.Exec("INSERT INTO events (name, parameter, value, time_ms) VALUES ('race_start', 'track', 4, 1), "
             "('gate', 'index', 2, 2)");
  }
  LogCapture log;
  Analytics::Open(file);
  EXPECT_EQ(Analytics::File(), file);
  EXPECT_TRUE(Warned(log, {"Analytics: " + file.string() + " is damaged", "2 events could still be read"}));
  Analytics::LogEvent("race_end", "seconds", 80);
  Analytics::OpenInMemory();
  Analytics::Open(file);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 4}, AnalyticsEvent{"gate", "index", 2},
                                               AnalyticsEvent{"race_end", "seconds", 80}));
  // Still one file set aside after the second Open, so the rebuilt log was not taken for damaged
  // in its turn.
  EXPECT_EQ(FilesStartingWith("analytics.db.damaged-").size(), 1u);
}

TEST_F(AnalyticsTest, AnEventThatCannotBeWrittenIsReportedNotRecorded) {
  Analytics::Open(file);
  RawDb other(file);
  other.Exec("BEGIN IMMEDIATE");  // holds the write lock
  LogCapture log;
  Analytics::LogEvent("race_end", "seconds", 80);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Analytics: could not record race_end: database is locked"));
  other.Exec("ROLLBACK");
  // The refused event is lost for good: it doesn't turn up once the lock is released.
  EXPECT_TRUE(Analytics::Events().empty());
  Analytics::LogEvent("race_end", "seconds", 81);  // the statement is usable again
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_end", "seconds", 81}));
}

TEST_F(AnalyticsTest, OpenDefaultUsesTheDataFolderOfThePreferences) {
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  Analytics::OpenDefault();
  EXPECT_EQ(Analytics::File(), folder / "data" / "dronesim" / "analytics.db");
  Analytics::LogEvent("race_start", "track", 1);
  EXPECT_EQ(RawDb(folder / "data" / "dronesim" / "analytics.db").Integer("SELECT COUNT(*) FROM events"), 1);

  // With both variables gone there is no folder to derive a path from, so the log falls back to
  // memory with a warning and still records. TearDown restores the variables.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  LogCapture log;
  Analytics::OpenDefault();
  EXPECT_TRUE(Analytics::File().empty());
  EXPECT_TRUE(Warned(log, {"Analytics: neither XDG_DATA_HOME nor HOME names a folder", "kept in memory"}));
  Analytics::LogEvent("race_start", "track", 2);
  EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 2}));
}

TEST_F(AnalyticsTest, EventsFromSeveralThreadsAreAllRecorded) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop changes t while earlier threads still
    // run. It is also the parameter, so Counts gives one group per thread and a single lost event
    // would show as 49 instead of 50.
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Analytics::LogEvent("thread", std::to_string(t), i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const auto counts = Analytics::Counts();
  ASSERT_EQ(counts.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [name, parameter, count] : counts) EXPECT_EQ(count, kEach) << parameter;
}

// Only a process that never opened a log can show where events go first, so the test runs
// itself again in a new process with HOME pointing at an empty folder. No fixture: its set-up
// opens a log.
TEST(AnalyticsBeforeOpen, EventsGoToMemoryAndTouchNoFiles) {
  // This branch runs in the new process, where LogEvent is the first use of the log. The original
  // process skips it, starts the rerun and then checks that nothing was created under HOME.
  if (testsupport::InFreshProcess()) {
    Analytics::LogEvent("race_start", "track", 1);
    EXPECT_TRUE(Analytics::File().empty());
    EXPECT_THAT(Analytics::Events(), ElementsAre(AnalyticsEvent{"race_start", "track", 1}));
    return;
  }
  const testsupport::TempFolder temp("dronesim-analytics");
  const fs::path& home = temp.Path();
  testsupport::RerunInFreshProcess(home);
  EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace
}  // namespace platform
