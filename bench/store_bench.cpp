// What opening the preference store costs with its checks: a store of 1,000 keys (far more than a
// player's settings and best times) opened as the game opens it (the full integrity check, the
// layout check, write-ahead logging), against the check alone, full and quick, on the same file.
// Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace {

namespace fs = std::filesystem;

/// A store of 1,000 best times in a private folder, removed at exit.
struct Store {
  fs::path folder, file;
  Store() {
    std::string pattern = (fs::temp_directory_path() / "dronesim-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    file = folder / "preferences.db";
    platform::Preferences store(file);
    const platform::Preferences::Batch together(store);
    for (int i = 0; i < 1000; ++i) store.SetFloat("Place " + std::to_string(i) + "_Circuit race 1", 40.0f + i);
  }
  ~Store() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const fs::path& StoreOf1000Keys() {
  static const Store store;
  return store.file;
}

void OpenAsTheGameDoes(benchmark::State& state) {
  platform::Log::SetConsoleLevel(platform::LogLevel::Error);
  const fs::path& file = StoreOf1000Keys();
  for (auto _ : state) {
    platform::Preferences store(file);
    benchmark::DoNotOptimize(store.IsInMemory());
  }
}
BENCHMARK(OpenAsTheGameDoes)->Unit(benchmark::kMillisecond);

void Check(benchmark::State& state, const char* pragma) {
  const fs::path& file = StoreOf1000Keys();
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    // A fresh cache each time, as a game starting does.
    sqlite3_db_release_memory(db);
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
  }
  sqlite3_close(db);
}
void IntegrityCheck(benchmark::State& state) { Check(state, "PRAGMA integrity_check"); }
void QuickCheck(benchmark::State& state) { Check(state, "PRAGMA quick_check"); }
BENCHMARK(IntegrityCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(QuickCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
