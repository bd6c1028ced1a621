#include "platform/io/sqlite_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "support/raw_db.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::RawDb;

// The user the permission cases run as when the tests run as root, whom file modes do not stop.
constexpr uid_t kNobody = 65534;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The settings each case starts from, written the way the game writes them.
const std::map<std::string, std::string> kSettings = {
    {"InputController", "Radio"}, {"Meadow_Circuit race 1", "83.5"}, {"Volume", "0.25"}};

void WriteSettings(const fs::path& file) {
  Preferences store(file);
  store.SetString("InputController", "Radio");
  store.SetFloat("Meadow_Circuit race 1", 83.5f);
  store.SetFloat("Volume", 0.25f);
}

// Each setting as the game reads it (a float through GetFloat, text through GetString), for the
// keys that are there.
std::map<std::string, std::string> ReadSettings(Preferences& store) {
  std::map<std::string, std::string> read;
  for (const auto& [key, value] : kSettings) {
    if (!store.HasKey(key)) continue;
    read[key] = key == "InputController" ? store.GetString(key, "(not text)")
                                         : fmt::format("{}", store.GetFloat(key, std::nanf("")));
  }
  return read;
}

// What the game does with the store it finds.
enum class Outcome {
  Kept,          // uses the file as it is
  Salvaged,      // moves it aside and starts a fresh store holding what could be read from it
  MovedAside,    // moves it aside and starts a fresh store: nothing in it could be read
  ReadInMemory,  // reads it and leaves it as it is; this session's changes stay in memory
  LeftAlone,     // may not read it: leaves it as it is and runs on defaults in memory
};

const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Kept: return "kept";
    case Outcome::Salvaged: return "salvaged";
    case Outcome::MovedAside: return "moved aside";
    case Outcome::ReadInMemory: return "read, changes in memory";
    case Outcome::LeftAlone: return "left alone, defaults in memory";
  }
  return "?";
}

// Where one case happens: the store's folder and file, what should still be read from it, and
// what puts things right again.
struct Site {
  fs::path folder;
  fs::path file;
  std::map<std::string, std::string> readable = kSettings;
  /// Makes the file usable again (modes back, lock released, space freed), last first.
  std::vector<std::function<void()>> restore;
  /// Runs when the case is over, after `restore`, last first.
  std::vector<std::function<void()>> cleanup;

  ~Site() {
    Restore();
    for (auto step = cleanup.rbegin(); step != cleanup.rend(); ++step) (*step)();
  }
  void Restore() {
    for (auto step = restore.rbegin(); step != restore.rend(); ++step) (*step)();
    restore.clear();
  }
};

// A small tmpfs mounted on the store's folder. Needs root and a machine that allows mounting.
std::string MountSmallDisk(Site& site) {
  if (geteuid() != 0) return "a full disk needs a small tmpfs, and mounting one needs root";
  if (mount("tmpfs", site.folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
    return std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
  }
  site.cleanup.push_back([folder = site.folder] { umount2(folder.c_str(), MNT_DETACH); });
  return "";
}

// Fills the disk the store is on until not a byte more fits.
void FillDisk(Site& site) {
  const fs::path filler = site.folder / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string block(4096, 'x');
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  ::close(fd);
  site.restore.push_back([filler] { fs::remove(filler); });
}

// The page a table or index of the store starts on.
std::int64_t RootPage(const fs::path& file, const char* name) {
  RawDb raw(file);
  const std::string sql = std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + name + "'";
  return raw.Integer(sql.c_str());
}

// Another process holding the store in exclusive locking mode, with a commit of its own that
// is only in its write-ahead log.
void LockInAnotherProcess(Site& site) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t locker = fork();
  ASSERT_NE(locker, -1);
  if (locker == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    sqlite3* db = nullptr;
    sqlite3_open(site.file.c_str(), &db);
    const bool held =
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; UPDATE preferences SET value = 80.25 WHERE key = "
                         "'Meadow_Circuit race 1'", nullptr, nullptr, nullptr) == SQLITE_OK;
    char byte = held ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) _exit(1);
    if (::read(done[0], &byte, 1) < 0) _exit(1);
    sqlite3_close(db);
    _exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  site.restore.push_back([locker, done = done[1]] {
    ::close(done);
    int status = 0;
    waitpid(locker, &status, 0);
  });
  ASSERT_EQ(byte, 'y') << "the other process could not lock the store";
  site.readable["Meadow_Circuit race 1"] = "80.25";
}

void SetMode(Site& site, const fs::path& path, fs::perms mode, fs::perms back) {
  fs::permissions(path, mode);
  site.restore.push_back([path, back] { fs::permissions(path, back); });
}

struct DamageCase {
  const char* name;
  Outcome outcome;
  /// Whether the settings can still be read from what is there.
  bool readable;
  /// Damages the store at site.file, which holds kSettings; returns why the case cannot be shown
  /// on this machine, or "".
  std::function<std::string(Site&)> make;
  /// File modes decide the case: it runs as a user they apply to.
  bool permissions = false;
  /// Mounts a small disk on the folder before the store is written.
  bool smallDisk = false;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

constexpr auto kUsual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
constexpr auto kFileUsual = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read;
constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto kFolderReadOnly = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

const DamageCase kCases[] = {
    {"InGoodOrder", Outcome::Kept, true, [](Site&) { return ""; }},
    {"ZeroLength", Outcome::Kept, false,
     [](Site& site) {
       WriteBytes(site.file, "");
       return "";
     }},
    {"ValuesOfAnotherType", Outcome::Kept, true,
     [](Site& site) {
       RawDb raw(site.file);
       raw.Exec("UPDATE preferences SET value = 1 WHERE key = 'Volume'");
       raw.Exec("UPDATE preferences SET value = '40.3' WHERE key = 'Meadow_Circuit race 1'");
       site.readable["Volume"] = "1";
       site.readable["Meadow_Circuit race 1"] = "40.3";
       return "";
     }},
    {"TruncatedAfterTheTable", Outcome::Salvaged, true,
     [](Site& site) {
       // Page 1 is the schema, the table is on page 2 and its key index on page 3.
       EXPECT_EQ(RootPage(site.file, "preferences"), 2);
       EXPECT_EQ(RootPage(site.file, "sqlite_autoindex_preferences_1"), 3);
       fs::resize_file(site.file, 2 * 4096 + 1000);
       return "";
     }},
    {"TruncatedInsideTheTable", Outcome::MovedAside, false,
     [](Site& site) {
       fs::resize_file(site.file, 4096 + 1000);
       return "";
     }},
    {"RandomBytes", Outcome::MovedAside, false,
     [](Site& site) {
       WriteBytes(site.file, RandomBytes(8192, 1234));
       return "";
     }},
    {"FolderInItsPlace", Outcome::MovedAside, false,
     [](Site& site) {
       fs::remove(site.file);
       fs::create_directory(site.file);
       WriteBytes(site.file / "note.txt", "a folder where the store should be");
       return "";
     }},
    {"DanglingLink", Outcome::MovedAside, false,
     [](Site& site) {
       fs::remove(site.file);
       fs::create_symlink(site.folder / "gone" / "preferences.db", site.file);
       return "";
     }},
    {"DamagedIndexPage", Outcome::Salvaged, true,
     [](Site& site) {
       const std::int64_t page = RootPage(site.file, "sqlite_autoindex_preferences_1");
       EXPECT_GT(page, 1);
       std::fstream out(site.file, std::ios::binary | std::ios::in | std::ios::out);
       out.seekp((page - 1) * 4096);
       out << RandomBytes(4096, 99);
       return "";
     }},
    {"IndexOutOfStepWithTable", Outcome::Salvaged, true,
     [](Site& site) {
       // Eight bytes of a key in the index page changed, in an order the page still keeps: the
       // pages are sound, only the index no longer matches its table, so the key is not found.
       const std::int64_t page = RootPage(site.file, "sqlite_autoindex_preferences_1");
       std::string bytes = ReadBytes(site.file);
       const std::string key = "Meadow_Circuit race 1";
       const std::size_t at = bytes.find(key, (page - 1) * 4096);
       EXPECT_LT(at, static_cast<std::size_t>(page * 4096));
       if (at >= static_cast<std::size_t>(page * 4096)) return "";
       bytes.replace(at + key.size() - 8, 8, "race 2zz");
       WriteBytes(site.file, bytes);
       return "";
     }},
    {"ExtraColumn", Outcome::Salvaged, true,
     [](Site& site) {
       RawDb raw(site.file);
       raw.Exec("ALTER TABLE preferences ADD COLUMN note TEXT");
       return "";
     }},
    {"RandomWalBeside", Outcome::Kept, true,
     [](Site& site) {
       WriteBytes(site.file.string() + "-wal", RandomBytes(4096 + 32, 7));
       return "";
     }},
    {"StaleWalBeside", Outcome::Kept, true,
     [](Site& site) {
       // A log header of a later generation with frames of an earlier one, as a log that was
       // restarted and cut short leaves: the frames' salts do not match the header's.
       fs::remove(site.file);
       sqlite3* db = nullptr;
       sqlite3_open(site.file.c_str(), &db);
       sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                        "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
                        "INSERT INTO preferences VALUES ('InputController', 'Radio'), "
                        "('Meadow_Circuit race 1', 83.5), ('Volume', 0.25), ('Scratch', 1)",
                    nullptr, nullptr, nullptr);
       const std::string earlier = ReadBytes(site.file.string() + "-wal");
       sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); DELETE FROM preferences WHERE key = 'Scratch'", nullptr,
                    nullptr, nullptr);
       const std::string later = ReadBytes(site.file.string() + "-wal");
       sqlite3_close_v2(db);
       EXPECT_GT(earlier.size(), 32u);
       EXPECT_GT(later.size(), 32u);
       WriteBytes(site.file.string() + "-wal", later.substr(0, 32) + earlier.substr(32));
       return "";
     }},
    {"LockedByAnotherProcess", Outcome::ReadInMemory, true,
     [](Site& site) {
       LockInAnotherProcess(site);
       return "";
     }},
    {"ReadOnlyFile", Outcome::ReadInMemory, true,
     [](Site& site) {
       SetMode(site, site.file, kReadOnly, kFileUsual);
       return "";
     },
     true},
    {"ReadOnlyFolder", Outcome::ReadInMemory, true,
     [](Site& site) {
       SetMode(site, site.folder, kFolderReadOnly, kUsual);
       return "";
     },
     true},
    {"UnreadableFile", Outcome::LeftAlone, true,
     [](Site& site) {
       SetMode(site, site.file, fs::perms::none, kFileUsual);
       return "";
     },
     true},
    {"UnreadableFolder", Outcome::LeftAlone, true,
     [](Site& site) {
       SetMode(site, site.folder, fs::perms::none, kUsual);
       return "";
     },
     true},
    {"DiskFull", Outcome::ReadInMemory, true,
     [](Site& site) {
       FillDisk(site);
       return "";
     },
     false, true},
};

// What the game saw and did, as a process of its own (so the permission cases can run as a
// user that file modes apply to) reports it.
struct Observation {
  std::string error;  // the observation could not be made
  bool inMemory = false;
  std::map<std::string, std::string> read;
  std::string volumeAfterWrite;
  std::vector<std::string> warnings;
};

Observation Failed(const std::string& why) {
  Observation failed;
  failed.error = why;
  return failed;
}

Observation OpenInChild(const fs::path& file, bool asNobody) {
  int channel[2];
  if (pipe(channel) != 0) return Failed("pipe: " + std::string(std::strerror(errno)));
  const pid_t child = fork();
  if (child == -1) return Failed("fork: " + std::string(std::strerror(errno)));
  if (child == 0) {
    ::close(channel[0]);
    nlohmann::json out;
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      out["error"] = std::string("cannot run as an unprivileged user: ") + std::strerror(errno);
    } else {
      LogCapture log;
      {
        Preferences store(file);
        out["inMemory"] = store.IsInMemory();
        out["read"] = ReadSettings(store);
        store.SetFloat("Volume", 0.5f);
        out["volumeAfterWrite"] = fmt::format("{}", store.GetFloat("Volume", -1));
      }
      std::vector<std::string> warnings;
      for (const LogLine& line : log.Lines()) {
        if (line.level >= LogLevel::Warning) warnings.push_back(line.text);
      }
      out["warnings"] = warnings;
    }
    const std::string text = out.dump();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(channel[1], text.data() + sent, text.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed("the store's process did not end normally");
  nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  if (in.is_discarded()) return Failed("unreadable report: " + text);
  Observation seen;
  if (in.contains("error")) return Failed(in["error"].get<std::string>());
  seen.inMemory = in["inMemory"];
  seen.read = in["read"].get<std::map<std::string, std::string>>();
  seen.volumeAfterWrite = in["volumeAfterWrite"];
  seen.warnings = in["warnings"].get<std::vector<std::string>>();
  return seen;
}

// The store's file and journals as they are on disk, to show what was left untouched. An empty
// journal holds nothing.
std::map<std::string, std::string> DataFiles(const fs::path& file) {
  std::map<std::string, std::string> files;
  for (const char* suffix : {"", "-wal", "-journal"}) {
    const fs::path path = file.string() + suffix;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    std::string bytes = ReadBytes(path);
    if (*suffix == '\0' || !bytes.empty()) files[path.filename().string()] = std::move(bytes);
  }
  return files;
}

std::vector<fs::path> MovedAside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    auto endsWith = [&](const std::string& end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (name.rfind("preferences.db.damaged-", 0) == 0 && !endsWith("-wal") && !endsWith("-journal")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

class StoreDamageTest : public testing::TestWithParam<DamageCase> {
 protected:
  testsupport::TempFolder temp{"dronesim-damage"};
};

// Every kind of trouble a store file can be in: the game says what it does, goes on, and loses
// nothing that could be read.
TEST_P(StoreDamageTest, NothingReadableIsLost) {
  const DamageCase& c = GetParam();
  const bool asNobody = c.permissions && geteuid() == 0;
  Site site;
  site.folder = temp.Path() / "data";
  site.file = site.folder / "preferences.db";
  fs::create_directories(site.folder);
  if (c.smallDisk) {
    const std::string skip = MountSmallDisk(site);
    if (!skip.empty()) GTEST_SKIP() << skip;
  }
  WriteSettings(site.file);
  if (asNobody) {
    // The case's user must reach the folder and own the files, as a player owns theirs.
    fs::permissions(temp.Path(), kUsual);
    for (const fs::path& path : {temp.Path(), site.folder, site.file}) ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
  }
  const std::string skip = c.make(site);
  if (!skip.empty()) GTEST_SKIP() << skip;
  if (HasFailure()) return;
  const std::map<std::string, std::string> before = DataFiles(site.file);
  const std::string linkTarget = fs::is_symlink(site.file) ? fs::read_symlink(site.file).string() : "";

  const Observation seen = OpenInChild(site.file, asNobody);
  if (asNobody && seen.error.rfind("cannot run as an unprivileged user", 0) == 0) {
    GTEST_SKIP() << "running as root, where file modes do not apply, and " << seen.error;
  }
  ASSERT_EQ(seen.error, "");
  SCOPED_TRACE(std::string("expected: ") + Name(c.outcome));
  const bool seesSettings = c.readable && c.outcome != Outcome::LeftAlone;
  using Settings = std::map<std::string, std::string>;
  EXPECT_EQ(seen.read, seesSettings ? site.readable : Settings{});
  EXPECT_EQ(seen.volumeAfterWrite, "0.5") << "this session's change must be read back";

  const bool inMemory = c.outcome == Outcome::ReadInMemory || c.outcome == Outcome::LeftAlone;
  EXPECT_EQ(seen.inMemory, inMemory);
  const std::vector<fs::path> aside = MovedAside(site.folder);
  if (c.outcome == Outcome::Salvaged || c.outcome == Outcome::MovedAside) {
    ASSERT_EQ(aside.size(), 1u);
    if (!linkTarget.empty()) {
      EXPECT_EQ(fs::read_symlink(aside[0]).string(), linkTarget);
    } else if (fs::is_directory(aside[0])) {
      EXPECT_EQ(ReadBytes(aside[0] / "note.txt"), "a folder where the store should be");
    } else {
      EXPECT_TRUE(ReadBytes(aside[0]) == before.at("preferences.db")) << "the old bytes must be kept as they were";
    }
    ASSERT_EQ(seen.warnings.size(), 1u);
    EXPECT_NE(seen.warnings[0].find("is damaged"), std::string::npos) << seen.warnings[0];
    EXPECT_NE(seen.warnings[0].find("moved it to " + aside[0].string()), std::string::npos) << seen.warnings[0];
  } else {
    EXPECT_TRUE(aside.empty());
  }
  if (inMemory) {
    EXPECT_TRUE(DataFiles(site.file) == before) << "a file the game cannot use is left as it was";
  }
  if (c.outcome == Outcome::Kept) {
    EXPECT_EQ(seen.warnings, std::vector<std::string>{});
  }
  if (inMemory) {
    // Said once, with what is wrong and how to mend it.
    ASSERT_EQ(seen.warnings.size(), 1u);
    const std::string& warning = seen.warnings[0];
    if (c.outcome == Outcome::LeftAlone) {
      EXPECT_NE(warning.find("may not read"), std::string::npos) << warning;
      EXPECT_NE(warning.find("chmod"), std::string::npos) << warning;
      EXPECT_EQ(warning.find("damaged"), std::string::npos) << warning;
    } else {
      EXPECT_NE(warning.find("can be read but not written"), std::string::npos) << warning;
      EXPECT_NE(warning.find("read its 3 settings"), std::string::npos) << warning;
    }
  }

  // Once the trouble is over, the settings are all there, and this session's change too unless
  // it had to stay in memory.
  site.Restore();
  Preferences store(site.file);
  Settings expected = c.readable ? site.readable : Settings{};
  if (!inMemory) expected["Volume"] = "0.5";
  EXPECT_EQ(ReadSettings(store), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreDamageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase>& c) { return c.param.name; });

// The disk fills up while the game runs: changes wait in memory until there is room again.
TEST(StoreOnAFullDisk, ChangesWaitInMemoryUntilThereIsRoom) {
  testsupport::TempFolder temp{"dronesim-full"};
  Site site;
  site.folder = temp.Path() / "data";
  site.file = site.folder / "preferences.db";
  fs::create_directories(site.folder);
  const std::string skip = MountSmallDisk(site);
  if (!skip.empty()) GTEST_SKIP() << skip;
  std::optional<Preferences> store(std::in_place, site.file);
  ASSERT_FALSE(store->IsInMemory());
  store->SetFloat("Volume", 0.25f);
  FillDisk(site);

  LogCapture log;
  // Enough to need new pages, which a full disk cannot give.
  const std::string big(64 * 1024, 'n');
  store->SetString("Note", big);
  store->SetFloat("Volume", 0.75f);
  EXPECT_EQ(store->GetString("Note"), big);
  EXPECT_EQ(store->GetFloat("Volume"), 0.75f);
  bool said = false;
  for (const LogLine& line : log.Lines()) said = said || line.text.find("not yet on disk") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_FALSE(store->UnsavedKeys().empty());

  site.Restore();
  store->SetInt("Laps", 3);
  EXPECT_TRUE(store->UnsavedKeys().empty());
  store.reset();
  Preferences reopened(site.file);
  EXPECT_EQ(reopened.GetString("Note"), big);
  EXPECT_EQ(reopened.GetFloat("Volume"), 0.75f);
  EXPECT_EQ(reopened.GetInt("Laps"), 3);
}

}  // namespace
}  // namespace platform
