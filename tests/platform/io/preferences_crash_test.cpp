#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "support/store_kill.h"
#include "support/temp_folder.h"

namespace {

// The store survives a killed game: a process writing settings through the game's own setters
// is killed with SIGKILL at random moments (while it opens the store, inside a write, between
// two, during a checkpoint), and after every kill the file passes SQLite's integrity check and
// holds every value the process had reported committed. tools/store_kill_soak runs the same at
// length.
TEST(PreferencesCrashTest, KilledWritersLoseNoCommittedValueAndBreakNoStore) {
  const char* given = std::getenv("DRONESIM_STORE_KILL_SEED");
  const std::uint64_t seed = given != nullptr ? std::strtoull(given, nullptr, 10)
                                              : (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  std::cout << "store kill seed " << seed << " (DRONESIM_STORE_KILL_SEED=" << seed << " repeats this run)\n";
  SCOPED_TRACE("store kill seed " + std::to_string(seed));
  testsupport::TempFolder temp{"dronesim-kills"};
  testsupport::StoreKillSettings settings;
  settings.folder = temp.Path();
  settings.kills = 40;
  settings.seed = seed;
  const testsupport::StoreKillCounts counts = testsupport::RunStoreKills(settings);
  std::cout << counts.kills << " kills, " << counts.writes << " writes reported committed, " << counts.valuesChecked
            << " values checked, " << counts.valuesLost << " lost, " << counts.storesBroken << " stores broken\n";
  EXPECT_EQ(counts.kills, settings.kills);
  EXPECT_GT(counts.writes, 0);
  EXPECT_GT(counts.valuesChecked, 0);
  EXPECT_EQ(counts.valuesLost, 0);
  EXPECT_EQ(counts.storesBroken, 0);
  EXPECT_EQ(counts.problems, std::vector<std::string>{});
}

}  // namespace
