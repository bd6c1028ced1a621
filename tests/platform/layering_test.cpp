// The engine's modules stay layered: each may include only the modules below it, and the engine
// includes nothing of the game. Read from the source tree, so a wrong include fails here and not
// later as a tangle nobody can move.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each module may include besides itself. core is the bottom; io sits on audio because the
// resource loader decodes sound clips.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"core", {}},
      {"scene", {"core"}},
      {"physics", {"core", "scene"}},
      {"ui", {"core", "scene"}},
      {"audio", {"core", "scene"}},
      {"io", {"core", "audio"}},
  };
  return allowed;
}

struct Include {
  fs::path file;
  std::string target;  // as written, "platform/scene/scene.h" or "world/track.h"
};

// The quoted name of an `#include "..."` line, or empty for any other line.
std::string QuotedInclude(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  const std::size_t open = line.find_first_not_of(" \t", at + 7);
  if (open == std::string::npos || line[open] != '"') return {};
  const std::size_t close = line.find('"', open + 1);
  return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

std::vector<Include> IncludesUnder(const fs::path& folder) {
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::string target = QuotedInclude(line);
      if (!target.empty()) found.push_back({entry.path(), std::move(target)});
    }
  }
  return found;
}

const fs::path kPlatform = fs::path(DRONESIM_SOURCE_DIR) / "src" / "platform";

TEST(LayeringTest, EveryEngineFileLivesInAModule) {
  for (const auto& entry : fs::directory_iterator(kPlatform)) {
    EXPECT_TRUE(entry.is_directory()) << entry.path() << " lies loose in the engine folder";
    if (entry.is_directory()) {
      EXPECT_TRUE(Allowed().count(entry.path().filename().string()))
          << entry.path() << " is a module the layering rules do not know";
    }
  }
}

TEST(LayeringTest, AModuleIncludesOnlyItselfAndTheModulesBelowIt) {
  int seen = 0;
  for (const auto& [module, below] : Allowed()) {
    ASSERT_TRUE(fs::is_directory(kPlatform / module)) << module;
    for (const Include& include : IncludesUnder(kPlatform / module)) {
      ++seen;
      const std::string& target = include.target;
      ASSERT_EQ(target.rfind("platform/", 0), 0u)
          << include.file << " includes \"" << target << "\", outside the engine";
      const std::string other = target.substr(9, target.find('/', 9) - 9);
      EXPECT_TRUE(other == module || below.count(other))
          << include.file << " (" << module << ") includes \"" << target << "\"";
    }
  }
  EXPECT_GT(seen, 100) << "the include scan read the engine's sources";
}

}  // namespace
