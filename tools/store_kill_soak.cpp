// Kills a process writing the player's settings, over and over, and counts what the store lost.
//
//   build/tools/store_kill_soak [--kills N] [--seed S]
//
// The store lives in a fresh temporary folder. Prints the counts and exits 1 when a value was
// lost, a store broke or something else went wrong (each such kill is listed with the seed).

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "platform/core/log.h"
#include "support/store_kill.h"

int main(int argc, char** argv) {
  testsupport::StoreKillSettings settings;
  settings.kills = 1000;
  settings.seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if ((option == "--kills" || option == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long value = std::strtoull(argv[++i], &end, 10);
      if (*end != '\0' || (option == "--kills" && (value == 0 || value > 1000000))) {
        std::cerr << option << " needs a whole number" << (option == "--kills" ? " from 1 to 1000000" : "") << "\n";
        return 2;
      }
      if (option == "--kills") settings.kills = static_cast<int>(value);
      if (option == "--seed") settings.seed = value;
    } else {
      std::cerr << "usage: store_kill_soak [--kills N] [--seed S]\n";
      return 2;
    }
  }
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "dronesim-soak-XXXXXX").string();
  if (ec || mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot make a temporary folder like " << pattern << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  settings.folder = pattern;
  platform::Log::SetConsoleLevel(platform::LogLevel::Warning);
  std::cout << "seed " << settings.seed << "\n" << std::flush;

  const testsupport::StoreKillCounts counts = testsupport::RunStoreKills(settings);
  std::filesystem::remove_all(settings.folder, ec);
  for (const std::string& problem : counts.problems) std::cout << "problem: " << problem << "\n";
  std::cout << "kills done " << counts.kills << "\n"
            << "writes reported committed " << counts.writes << "\n"
            << "values checked " << counts.valuesChecked << "\n"
            << "values lost " << counts.valuesLost << "\n"
            << "stores broken " << counts.storesBroken << "\n";
  return counts.valuesLost == 0 && counts.storesBroken == 0 && counts.problems.empty() ? 0 : 1;
}
