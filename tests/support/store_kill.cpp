#include "support/store_kill.h"

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "platform/io/preferences.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using platform::Preferences;

// A child that reports nothing for this long is stuck, not slow: it is killed and the kill is
// reported as a problem. Only a guard against hanging the run; nothing is timed.
constexpr int kStuckMs = 30000;

// One setting and the game code that writes it.
struct Slot {
  const char* key;
  /// A value for the setting, as text.
  std::string (*choose)(std::mt19937_64& random);
  /// Writes the value through the game's own setter.
  void (*write)(const std::string& value);
  /// The value as the game reads it, as text; nothing when the key is absent.
  std::optional<std::string> (*read)(Preferences& store, const char* key);
};

std::optional<std::string> ReadFloat(Preferences& store, const char* key) {
  if (!store.HasKey(key)) return {};
  return fmt::format("{}", store.GetFloat(key, std::nanf("")));
}
std::optional<std::string> ReadText(Preferences& store, const char* key) {
  if (!store.HasKey(key)) return {};
  return store.GetString(key, "(not text)");
}
std::optional<std::string> ReadInt(Preferences& store, const char* key) {
  if (!store.HasKey(key)) return {};
  return std::to_string(store.GetInt(key, -999));
}

// The shortest text of a float reads back as the same float.
std::string FloatText(std::mt19937_64& random, float low, float high) {
  return fmt::format("{}", std::uniform_real_distribution<float>(low, high)(random));
}
std::string OneOf(std::mt19937_64& random, std::initializer_list<const char*> texts) {
  return *(texts.begin() + random() % texts.size());
}

// The options screen's volume slider, the wizard's choice of controller, the flight-mode button,
// a race's record, the transmitter detection and the rate screen: each through its own setter.
const Slot kSlots[] = {
    {"Volume", [](std::mt19937_64& random) { return FloatText(random, 0, 1); },
     [](const std::string& value) { PlayerSettings::SetVolume(std::stof(value)); }, ReadFloat},
    {"InputController", [](std::mt19937_64& random) { return OneOf(random, {"Touchscreen", "Radio"}); },
     [](const std::string& value) { PlayerSettings::SetInputController(value); }, ReadText},
    {"FlyMode", [](std::mt19937_64& random) { return OneOf(random, {"ACR", "ANG", "HRZ"}); },
     [](const std::string& value) {
       for (FlyMode mode : {FlyMode::ACR, FlyMode::ANG, FlyMode::HRZ}) {
         if (value == PlayerSettings::FlyModeName(mode)) PlayerSettings::SetCurrentFlyMode(mode);
       }
     },
     ReadText},
    {"Meadow_Circuit race 1", [](std::mt19937_64& random) { return FloatText(random, 20, 1800); },
     [](const std::string& value) { Preferences::Current().SetFloat("Meadow_Circuit race 1", std::stof(value)); },
     ReadFloat},
    {"throttleAxle", [](std::mt19937_64& random) { return "Axis " + std::to_string(1 + random() % 16); },
     [](const std::string& value) { Preferences::Current().SetString("throttleAxle", value); }, ReadText},
    {"throttleFactor", [](std::mt19937_64& random) { return OneOf(random, {"1", "-1"}); },
     [](const std::string& value) { Preferences::Current().SetInt("throttleFactor", std::stoi(value)); }, ReadInt},
    {"RateScreenAlreadyShown", [](std::mt19937_64& random) { return OneOf(random, {"0", "1"}); },
     [](const std::string& value) { PlayerStats::SetRateScreenAlreadyShown(std::stoi(value)); }, ReadInt},
};
constexpr int kSlotCount = static_cast<int>(std::size(kSlots));

void WriteLine(int fd, const std::string& line) {
  // Well under PIPE_BUF: one write is one whole line, even when the kill comes right after it.
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// The child: opens the store as the game does and writes settings until it is killed. Before
// each write it says what it writes ("W slot value"), after it that the write is on disk ("C").
[[noreturn]] void WriteUntilKilled(const fs::path& file, std::uint64_t seed, int report) {
  std::mt19937_64 random(seed);
  Preferences::Open(file);
  if (Preferences::Current().IsInMemory()) _exit(2);
  for (;;) {
    const int slot = static_cast<int>(random() % kSlotCount);
    const std::string value = kSlots[slot].choose(random);
    WriteLine(report, "W " + std::to_string(slot) + " " + value + "\n");
    kSlots[slot].write(value);
    // Committed means on disk: a write kept in memory for later would not count.
    if (!Preferences::Current().UnsavedKeys().empty()) _exit(4);
    WriteLine(report, "C\n");
  }
}

// What one child reported: the writes it finished and the one it was in when killed.
struct Report {
  std::vector<std::pair<int, std::string>> committed;
  /// The write under way when the kill came; it may or may not have reached the disk.
  std::optional<std::pair<int, std::string>> inFlight;
};

Report Parse(const std::string& text) {
  Report report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("W ", 0) == 0) {
      const std::size_t space = line.find(' ', 2);
      report.inFlight.emplace(std::stoi(line.substr(2, space - 2)), line.substr(space + 1));
    } else if (line == "C" && report.inFlight) {
      report.committed.push_back(*report.inFlight);
      report.inFlight.reset();
    }
  }
  return report;
}

// Reads what the child reports until it has reported `writes` committed writes (or stopped);
// returns false when it went quiet for too long.
bool WaitForWrites(int fd, int writes, std::string& text) {
  int seen = 0;
  char buffer[4096];
  while (seen < writes) {
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, kStuckMs) <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;  // the child ended
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == 'C' && (text.empty() || text.back() == '\n')) ++seen;
      text.push_back(buffer[i]);
    }
  }
  return true;
}

void ReadToEnd(int fd, std::string& text) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
}

// "ok" when the file passes SQLite's full check, else what the check (or the open) said.
std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    result = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
      result = sqlite3_errmsg(db);
    } else {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(statement, 0);
        result += (result.empty() ? "" : "; ") + std::string(line ? reinterpret_cast<const char*>(line) : "");
      }
      if (result.empty()) result = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

bool AnyMovedAside(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

StoreKillCounts RunStoreKills(const StoreKillSettings& settings) {
  StoreKillCounts counts;
  const fs::path file = settings.folder / "preferences.db";
  std::mt19937_64 random(settings.seed);
  // What the store must hold, by slot, as far as the reports tell.
  std::map<int, std::string> committed;
  for (int kill = 1; kill <= settings.kills; ++kill) {
    auto problem = [&](const std::string& what) {
      counts.problems.push_back(fmt::format("kill {} (seed {}): {}", kill, settings.seed, what));
    };
    int channel[2];
    if (pipe(channel) != 0) {
      problem("cannot make a pipe");
      break;
    }
    const std::uint64_t childSeed = random();
    const pid_t child = fork();
    if (child == -1) {
      problem("cannot fork");
      break;
    }
    if (child == 0) {
      ::close(channel[0]);
      WriteUntilKilled(file, childSeed, channel[1]);
    }
    ::close(channel[1]);
    std::string text;
    const int writes = static_cast<int>(random() % (settings.mostWritesBeforeKill + 1));
    const auto extra = std::chrono::microseconds(random() % (settings.mostMicrosecondsAfter + 1));
    if (!WaitForWrites(channel[0], writes, text)) problem("the writing process went quiet");
    // Spin rather than sleep: a sleep's wake-up is far coarser than the moments aimed at.
    for (const auto until = std::chrono::steady_clock::now() + extra; std::chrono::steady_clock::now() < until;) {
    }
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ReadToEnd(channel[0], text);
    ::close(channel[0]);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      problem(fmt::format("the writing process ended by itself (status {})", status));
    }
    ++counts.kills;

    const Report report = Parse(text);
    counts.writes += static_cast<long long>(report.committed.size());
    for (const auto& [slot, value] : report.committed) committed[slot] = value;

    if (!fs::exists(file)) {
      // Killed before the store was made: nothing was reported either.
      if (!committed.empty()) {
        ++counts.storesBroken;
        problem("the store file is gone");
      }
      continue;
    }
    const std::string integrity = IntegrityCheck(file);
    if (integrity != "ok") {
      ++counts.storesBroken;
      problem("integrity check: " + integrity);
    }
    Preferences store(file);
    if (store.IsInMemory() || AnyMovedAside(settings.folder)) {
      ++counts.storesBroken;
      problem("the game could not use the store as it was");
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::optional<std::string> read = kSlots[slot].read(store, kSlots[slot].key);
      if (report.inFlight && report.inFlight->first == slot && read == report.inFlight->second) {
        committed[slot] = *read;  // the write under way had landed
      }
      const auto known = committed.find(slot);
      if (known == committed.end()) continue;
      ++counts.valuesChecked;
      if (read != known->second) {
        ++counts.valuesLost;
        problem(fmt::format("{} reads {} instead of {}", kSlots[slot].key, read.value_or("nothing"), known->second));
      }
    }
  }
  return counts;
}

}  // namespace testsupport
