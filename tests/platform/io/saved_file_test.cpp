#include "platform/io/saved_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "replay/race_recorder.h"
#include "support/run_game.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

SavedFile::Bytes AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

/// What is at a path, without following a link: its kind, and a link's target or a file's bytes.
std::string WhatIsAt(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISREG(st.st_mode)) return "file " + ReadBytes(path);
  if (S_ISDIR(st.st_mode)) return "folder";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "character device";
  return "other";
}

/// A character device at `path`: a null device made there when this user may make one (root),
/// else /dev/null itself, which a user without privileges cannot replace either.
fs::path Device(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return path;
  return "/dev/null";
}

// Another user who can write to the data folder, and the file of somebody else's that they want
// the game to overwrite for them.
struct Site {
  fs::path data;
  fs::path victim;
  std::string victimBytes = "root's own twenty b.";
};

struct PlantCase {
  const char* name;
  /// Prepares the site; returns the path the game is asked to write.
  std::function<fs::path(Site&)> make;
  /// Whether the game writes the file (or refuses, leaving what is there alone).
  bool written;
  /// Whether `--record` refuses the path.
  bool recordRefused;
  /// What the refusal says about the path.
  const char* why = "";
};
void PrintTo(const PlantCase& c, std::ostream* out) { *out << c.name; }

const PlantCase kPlants[] = {
    {"LinkAtTheTemporaryName",
     [](Site& site) {
       // Every name an earlier game would have used: the file's name and this process's id.
       const fs::path file = site.data / "race.replay";
       fs::create_symlink(site.victim, file.string() + ".tmp-" + std::to_string(::getpid()));
       return file;
     },
     true, false},
    {"LinkAtTheFinalName",
     [](Site& site) {
       const fs::path file = site.data / "race.replay";
       fs::create_symlink(site.victim, file);
       return file;
     },
     false, true, "is a symbolic link"},
    {"Fifo",
     [](Site& site) {
       const fs::path file = site.data / "race.replay";
       EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
       return file;
     },
     false, true, "is a pipe (FIFO)"},
    {"Device", [](Site& site) { return Device(site.data / "disk"); }, false, true, "is a character device"},
    {"Folder",
     [](Site& site) {
       fs::create_directory(site.data / "race.replay");
       return site.data / "race.replay";
     },
     false, true, "is a folder"},
    {"TheStoresOwnFile",
     [](Site& site) {
       WriteBytes(site.data / "preferences.db", "");
       return site.data / "preferences.db";
     },
     true, true, "one of the game's own files"},
    {"AGhostOfTheGame",
     [](Site& site) {
       fs::create_directories(site.data / "ghosts");
       return site.data / "ghosts" / "Meadow_Circuit race 1.ghost";
     },
     true, true, "ghost folder"},
};

class PlantedFile : public testing::TestWithParam<PlantCase> {
 protected:
  testsupport::TempFolder temp{"dronesim-plant"};
};

// Whatever another user planted in the data folder, the game writes nothing but its own file: a
// write never goes through a link, and nothing that is not a regular file is replaced.
TEST_P(PlantedFile, NothingButTheGamesOwnFileIsWritten) {
  const PlantCase& c = GetParam();
  Site site{temp.Path() / "data", temp.Path() / "victim"};
  fs::create_directories(site.data);
  WriteBytes(site.victim, site.victimBytes);
  const fs::path file = c.make(site);
  const std::string before = WhatIsAt(file);

  std::string error;
  const bool written = SavedFile::Write(file, AsBytes("ghost bytes"), error);
  EXPECT_EQ(written, c.written) << error;
  EXPECT_EQ(ReadBytes(site.victim), site.victimBytes) << "the planted link was followed";
  if (c.written) {
    EXPECT_EQ(WhatIsAt(file), "file ghost bytes");
  } else {
    EXPECT_EQ(WhatIsAt(file), before) << "what was there is left alone";
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // Nothing is left beside it but what was planted.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) {
      EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << name;
    }
  }

  const std::optional<std::string> refused = RaceRecorder::WhyNotRecordTo(file, site.data);
  EXPECT_EQ(refused.has_value(), c.recordRefused) << refused.value_or("");
  if (!c.recordRefused) return;
  EXPECT_NE(refused->find(c.why), std::string::npos) << *refused;
  // The game itself refuses it, says why, and exits before it writes anything.
  const std::string kept = WhatIsAt(file);
  const testsupport::GameRun run = testsupport::RunGame("--headless --frames 1 --data-dir '" + site.data.string() +
                                                        "' --record '" + file.string() + "'");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("--record: " + file.string()), std::string::npos) << run.output;
  EXPECT_EQ(WhatIsAt(file), kept);
  EXPECT_EQ(ReadBytes(site.victim), site.victimBytes);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedFile, testing::ValuesIn(kPlants),
                         [](const testing::TestParamInfo<PlantCase>& c) { return c.param.name; });

TEST(SavedFileWrite, TemporaryNamesCannotBeGuessedAndAreMadeInTheFilesFolder) {
  testsupport::TempFolder temp{"dronesim-saved"};
  const fs::path file = temp.Path() / "race.replay";
  // Seen from inside the write: the temporary file, and what else the folder holds then.
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string error;
    ASSERT_TRUE(SavedFile::WriteWith(
        file,
        [&](int fd, std::string&) {
          for (const auto& entry : fs::directory_iterator(temp.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "race.replay") names.insert(name);
          }
          return ::write(fd, "x", 1) == 1;
        },
        error))
        << error;
  }
  ASSERT_EQ(names.size(), 3u) << "a new name for every write";
  const std::string pid = std::to_string(::getpid());
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("race.replay.tmp-" + pid + "-", 0), 0u) << name;
    EXPECT_GE(name.size(), std::string("race.replay.tmp-").size() + pid.size() + 1 + 16) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), {}), 1) << "only the file is left";
}

struct ReadCase {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;
  const char* why;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

constexpr std::uintmax_t kLimit = 1 << 20;

const ReadCase kReads[] = {
    {"Fifo",
     [](const fs::path& folder) {
       EXPECT_EQ(::mkfifo((folder / "place.json").c_str(), 0644), 0);
       return folder / "place.json";
     },
     "is a pipe (FIFO)"},
    {"DeviceThatNeverEnds", [](const fs::path&) { return fs::path("/dev/zero"); }, "is a character device"},
    {"LinkToADevice",
     [](const fs::path& folder) {
       fs::create_symlink("/dev/zero", folder / "race.replay");
       return folder / "race.replay";
     },
     "is a character device"},
    {"Folder",
     [](const fs::path& folder) {
       fs::create_directory(folder / "race.replay");
       return folder / "race.replay";
     },
     "is a folder"},
    {"PastTheLimit",
     [](const fs::path& folder) {
       // Sparse: no disk is used for it.
       WriteBytes(folder / "big.ghost", "");
       fs::resize_file(folder / "big.ghost", kLimit + 1);
       return folder / "big.ghost";
     },
     "more than the game reads of such a file"},
};

class RefusedRead : public testing::TestWithParam<ReadCase> {
 protected:
  testsupport::TempFolder temp{"dronesim-read"};
};

// What is no regular file of a sensible size is refused at once, named in the message: no hang
// on a pipe, no endless read of a device, no gigabyte in memory.
TEST_P(RefusedRead, IsRefusedAtOnceNamingTheFile) {
  const ReadCase& c = GetParam();
  const fs::path file = c.make(temp.Path());
  auto read = std::async(std::launch::async, [&] {
    std::string error;
    const bool got = SavedFile::Read(file, kLimit, error).has_value();
    return std::make_pair(got, error);
  });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Lets a read stuck on the pipe end, so the test can report it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    FAIL() << "the read did not return";
  }
  const auto [got, error] = read.get();
  EXPECT_FALSE(got);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_NE(error.find(c.why), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedRead, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<ReadCase>& c) { return c.param.name; });

TEST(SavedFileRead, AFileAtTheLimitIsReadWholeAndAMissingOneIsNoError) {
  testsupport::TempFolder temp{"dronesim-read"};
  const std::string bytes(kLimit, 'g');
  WriteBytes(temp.Path() / "ghost", bytes);
  fs::create_symlink(temp.Path() / "ghost", temp.Path() / "link");
  std::string error;
  for (const char* name : {"ghost", "link"}) {
    const std::optional<SavedFile::Bytes> read = SavedFile::Read(temp.Path() / name, kLimit, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
  }
  EXPECT_FALSE(SavedFile::Read(temp.Path() / "none", kLimit, error));
  EXPECT_EQ(error, "");
}

TEST(SavedFileNames, ANameKeepsWithinTheLimitAndStaysItsOwn) {
  EXPECT_EQ(SavedFile::BoundedName("Meadow_Circuit%20race%201", ".ghost"), "Meadow_Circuit%20race%201.ghost");
  const std::string fits(255 - 6, 'a');
  EXPECT_EQ(SavedFile::BoundedName(fits, ".ghost"), fits + ".ghost") << "a name that fits is kept as it is";
  std::string cyrillic;
  for (int i = 0; i < 60; ++i) cyrillic += "%D0%9F";
  const std::vector<std::string> names = {fits + "b", fits + "c", std::string(100000, 'a'), std::string(100001, 'a'),
                                          cyrillic, "a" + cyrillic, "aa" + cyrillic};
  std::set<std::string> made;
  for (const std::string& name : names) {
    const std::string bounded = SavedFile::BoundedName(name, ".ghost");
    EXPECT_LE(bounded.size(), 255u);
    EXPECT_EQ(bounded.substr(bounded.size() - 6), ".ghost");
    EXPECT_EQ(bounded.substr(0, 100), name.substr(0, 100)) << "it starts readably";
    // Never half of an escape: what comes before the hash ends on a whole %XX or a plain byte.
    const std::size_t cut = bounded.rfind('~');
    ASSERT_NE(cut, std::string::npos);
    const std::size_t percent = bounded.rfind('%', cut);
    EXPECT_TRUE(percent == std::string::npos || cut - percent == 3) << bounded;
    made.insert(bounded);
  }
  EXPECT_EQ(made.size(), names.size()) << "no two names share one";
}

}  // namespace
}  // namespace platform
