// The preference store's file as any bytes at all: the bytes of the database and of its
// write-ahead log are laid in a fresh folder and the store opened on them, as the game opens
// the player's. Whatever they hold, the store opens (on the file, on a fresh one with what could
// be salvaged, or in memory), lists each key once, reads back what it is given, and still has it
// when opened again. Input: four bytes giving the database's length (little-endian, cut to what
// there is), the database, then the log.
//
// The seeds, a store with its rows in the file and one with them in its log, are written to the
// build's fuzz-seeds/store folder when the target starts and that folder is still empty.

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "store: %s\n", what.c_str());
  std::abort();
}

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Input(const std::string& database, const std::string& log) {
  std::string input(4, '\0');
  for (int i = 0; i < 4; ++i) input[i] = static_cast<char>((database.size() >> (8 * i)) & 0xff);
  return input + database + log;
}

/// A store as the game writes it, its rows committed to the log only when `inLog`.
std::string SeedStore(const fs::path& folder, bool inLog) {
  const fs::path file = folder / (inLog ? "seed-wal.db" : "seed.db");
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
               "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
               "INSERT INTO preferences VALUES ('InputController', 'Radio'), ('Meadow_Circuit race 1', 40.33),"
               "('Volume', 0.25), ('JoystickSensitivity', 1), ('FlyMode', 0)",
               nullptr, nullptr, nullptr);
  if (!inLog) sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  const std::string input = Input(ReadBytes(file), inLog ? ReadBytes(file.string() + "-wal") : "");
  sqlite3_close(db);
  return input;
}

void WriteSeeds(const fs::path& seeds) {
  std::error_code ec;
  if (fs::exists(seeds, ec) && !fs::is_empty(seeds, ec)) return;
  fs::create_directories(seeds, ec);
  WriteBytes(seeds / "rows-in-file", SeedStore(Folder(), false));
  WriteBytes(seeds / "rows-in-log", SeedStore(Folder(), true));
  WriteBytes(seeds / "empty", Input("", ""));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Warnings on every input would bury a finding.
  platform::Log::SetConsoleLevel(platform::LogLevel::Error);
  // In memory where the system has it: every input writes and syncs a few files.
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "dronesim-store-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Broken("cannot make a scratch folder");
  Folder() = pattern;
  // The store's salvage copies go to the temporary folder: keep them in memory too.
  setenv("TMPDIR", pattern.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
  });
  WriteSeeds(DRONESIM_FUZZ_SEEDS "/store");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t databaseSize = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) databaseSize |= std::size_t{data[i]} << (8 * i);
  const std::size_t rest = size < 4 ? 0 : size - 4;
  if (databaseSize > rest) databaseSize = rest;
  const char* bytes = reinterpret_cast<const char*>(data) + (size < 4 ? size : 4);

  const fs::path folder = Folder() / "data";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const fs::path file = folder / "preferences.db";
  WriteBytes(file, std::string(bytes, databaseSize));
  if (rest > databaseSize) WriteBytes(file.string() + "-wal", std::string(bytes + databaseSize, rest - databaseSize));

  bool onDisk = false;
  {
    platform::Preferences store(file);
    onDisk = !store.IsInMemory();
    const std::vector<std::pair<std::string, std::string>> entries = store.Entries();
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (!(entries[i - 1].first < entries[i].first)) Broken("the key \"" + entries[i].first + "\" is listed twice or out of order");
    }
    for (const auto& [key, value] : entries) {
      if (!store.HasKey(key)) Broken("the listed key \"" + key + "\" is not found");
    }
    store.SetFloat("Meadow_Circuit race 1", 40.33f);
    store.SetString("InputController", "Touch");
    if (store.GetFloat("Meadow_Circuit race 1", -1) != 40.33f) Broken("a best time written is not read back");
    if (store.GetString("InputController") != "Touch") Broken("a text written is not read back");
    std::size_t times = 0;
    for (const auto& [key, value] : store.Entries()) times += key == "Meadow_Circuit race 1";
    if (times != 1) Broken("a key written is listed " + std::to_string(times) + " times");
  }
  if (onDisk) {
    platform::Preferences again(file);
    if (again.GetFloat("Meadow_Circuit race 1", -1) != 40.33f) Broken("a best time written is lost on reopening");
    if (again.GetString("InputController") != "Touch") Broken("a text written is lost on reopening");
  }
  return 0;
}
