/*
 * Checks a flight path's byte encoding and interpolation, then the store that keeps one ghost per
 * race key in a file. A path goes through FlightPath::Encode into a versioned, checksummed file
 * and comes back through GhostStore::Find, which also keeps results in memory. That memory is
 * static, as is the open preferences store that decides the folder, so tests call Forget wherever
 * a read has to come from disk. The later tests feed in hostile names, unwritable folders, damaged
 * bytes and writers killed midway.
 */
#include "replay/ghost_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/io/saved_file.h"
#include "replay/byte_reader.h"
#include "replay/byte_writer.h"
#include "replay/versioned_file.h"
#include "support/rotation_angle.h"
#include "support/temp_folder.h"

namespace {

using platform::Quat;
using platform::Vec3;
namespace math = platform::math;

constexpr char kKey[] = "Meadow_Circuit race 1";

/// A path of `steps` fixed steps along a climbing, turning curve, stamped as a race at 1/60 s frames
/// and time scale 1.75 would stamp it.
FlightPath Curve(int steps, float turnDegrees = 0.8f) {
  // Time advances 0.02 / 1.75, about 0.01143 s a step, while the curve itself moves by 0.02. With
  // 3000 steps the default turn adds up to about 2400 degrees, so rotations wrap through several
  // full turns.
  FlightPath path;
  for (int i = 0; i < steps; ++i) {
    const float t = static_cast<float>(i) * 0.02f;
    path.Add(i * (0.02 / 1.75), Vec3(10 * std::sin(t * 0.7f) - 30, 1.5f + t * 0.1f, 8 * std::cos(t * 0.5f) + 40),
             math::Euler(5 * std::sin(t), turnDegrees * static_cast<float>(i), 10 * std::cos(t * 1.3f)));
  }
  return path;
}

using testsupport::DegreesBetween;

TEST(FlightPath, ItReadsBackWithinItsQuantisationAndIsAboutTenBytesAStep) {
  const FlightPath path = Curve(3000);
  ByteWriter out;
  path.Encode(out);
  EXPECT_LT(out.Bytes().size(), 12u * path.Size()) << "compressed";
  ByteReader in(out.Bytes());
  const std::optional<FlightPath> back = FlightPath::Decode(in);
  // AtEnd proves that Decode consumes exactly the bytes Encode wrote; a path followed by other
  // data depends on that.
  ASSERT_TRUE(back && in.Ok() && in.AtEnd());
  ASSERT_EQ(back->Size(), path.Size());
  float worstDistance = 0;
  double worstAngle = 0;
  double worstTime = 0;
  for (std::size_t i = 0; i < path.Size(); ++i) {
    const FlightPath::Sample& a = path.Samples()[i];
    const FlightPath::Sample& b = back->Samples()[i];
    worstDistance = std::max(worstDistance, glm::length(a.pose.position - b.pose.position));
    worstAngle = std::max(worstAngle, DegreesBetween(a.pose.rotation, b.pose.rotation));
    worstTime = std::max(worstTime, std::abs(a.time - b.time));
  }
  EXPECT_LT(worstDistance, 0.004f);
  EXPECT_LT(worstAngle, 0.05f);
  // Half a microsecond is the most that rounding to whole microseconds can shift a time; the 1e-12
  // allows for floating-point error. Because every sample is checked, an error that built up from
  // step to step would fail here.
  EXPECT_LE(worstTime, 0.5e-6 + 1e-12);
}

TEST(FlightPath, APoseBetweenTwoStepsIsInterpolatedAndTheEndsHold) {
  FlightPath path;
  path.Add(0, Vec3(0, 1, 0), math::Identity());
  path.Add(1, Vec3(2, 1, 0), math::Euler(0, 90, 0));
  // Two samples at one time (the steps of the finishing frame): the later one counts.
  path.Add(2, Vec3(4, 1, 0), math::Euler(0, 90, 0));
  path.Add(2, Vec3(5, 1, 0), math::Euler(0, 90, 0));
  // A timer that seems to go back is held at the last time.
  path.Add(1.5, Vec3(6, 1, 0), math::Euler(0, 90, 0));

  EXPECT_EQ(path.At(-1).position, Vec3(0, 1, 0));
  EXPECT_EQ(path.At(0).position, Vec3(0, 1, 0));
  const FlightPath::Pose half = path.At(0.5);
  EXPECT_NEAR(half.position.x, 1, 1e-6);
  EXPECT_NEAR(DegreesBetween(half.rotation, math::Euler(0, 45, 0)), 0, 0.01f);
  // Three quarters of the way from x = 2 at time 1 to x = 4, the first sample at time 2: 2 + 0.75
  // * 2 = 3.5. Approaching time 2 uses the first sample there, while At(2) itself gives the last
  // one added, x = 6.
  EXPECT_NEAR(path.At(1.75).position.x, 3.5, 1e-5);
  EXPECT_EQ(path.At(2).position, Vec3(6, 1, 0));
  EXPECT_EQ(path.At(99).position, Vec3(6, 1, 0));
  // The sample added at 1.5 was stored at time 2, so times never decrease and the duration does
  // not shrink.
  EXPECT_EQ(path.Duration(), 2);
}

class GhostFiles : public testing::Test {
 protected:
  // The store must be open before File() is used, since the ghost folder lies beside the
  // preferences file. Forget drops whatever an earlier test left in memory.
  void SetUp() override {
    platform::Preferences::Open(folder_.Path() / "preferences.db");
    GhostStore::Forget();
  }
  // Runs before folder_ is destroyed, so the global store no longer points into the test's folder
  // by then.
  void TearDown() override {
    GhostStore::Forget();
    platform::Preferences::OpenInMemory();
  }

  std::filesystem::path File() { return *GhostStore::FileFor(kKey); }

  // Puts bytes in place without GhostStore, so nothing is validated or remembered. The temporary
  // stream closes at the end of the statement, so the file is complete when this returns.
  void WriteRaw(const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
  }

  testsupport::TempFolder folder_{"dronesim-ghosts"};
};

TEST_F(GhostFiles, ABestRunIsKeptInASmallFileBesideTheStoreAndReadBackInTheNextSession) {
  GhostStore::Save(kKey, {Curve(3500), 40.33f});
  ASSERT_TRUE(std::filesystem::exists(File()));
  EXPECT_EQ(File().parent_path(), folder_.Path() / "ghosts");
  EXPECT_EQ(File().filename(), "Meadow_Circuit%20race%201.ghost");
  EXPECT_LT(std::filesystem::file_size(File()), 45'000u);
  // Nothing of the write is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File().parent_path()), {}), 1);

  GhostStore::Forget();  // as a new session would start
  const std::shared_ptr<const GhostStore::Ghost> ghost = GhostStore::Find(kKey);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->raceSeconds, 40.33f);
  EXPECT_EQ(ghost->path.Size(), 3500u);
  EXPECT_EQ(GhostStore::Find("Meadow_Circuit race 2"), nullptr);
}

TEST_F(GhostFiles, ANameFromAPlaceFileCannotLeadOutOfTheGhostFolder) {
  for (const std::string key : {"../../etc/passwd_Circuit race 1", "/abs_Circuit race 1", "a/b\\c_Circuit race 1",
                                "..", "\xff\xfe"}) {
    const std::filesystem::path file = *GhostStore::FileFor(key);
    EXPECT_EQ(file.parent_path(), folder_.Path() / "ghosts") << key;
    EXPECT_EQ(file.filename().string().find_first_of("/\\"), std::string::npos) << key;
    EXPECT_NE(file.filename().string().front(), '.') << key;
  }
  // A space becomes %20, so the percent sign in the second key must be escaped too, or both keys
  // would share a file.
  EXPECT_NE(GhostStore::FileName("a b"), GhostStore::FileName("a%20b")) << "two keys, two files";
}

TEST_F(GhostFiles, ALongOrNonLatinNameKeepsItsGhostAcrossSessions) {
  std::string cyrillic;  // 41 letters: each escapes to six bytes, 246 with the race's name
  for (int i = 0; i < 41; ++i) cyrillic += "\xD0\x9F";
  const std::vector<std::string> keys = {cyrillic + "_Circuit race 1", cyrillic + "_Circuit race 2",
                                         std::string(800, 'x') + "_Circuit race 1"};
  platform::LogCapture log;
  for (std::size_t i = 0; i < keys.size(); ++i) GhostStore::Save(keys[i], {Curve(100), 30.0f + i});
  for (const platform::LogLine& line : log.Lines()) EXPECT_LT(line.level, platform::LogLevel::Warning) << line.text;
  GhostStore::Forget();  // as a new session would start
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // 255 bytes is the usual limit for one file name. Escaped in full, the first key would need
    // 246 for its letters, 19 for "_Circuit%20race%201" and 6 for ".ghost", 271 in all. The
    // shortened names must still keep the first two keys apart, though they differ only in the
    // last digit; the distinct race times below would show a mix-up.
    EXPECT_LE(GhostStore::FileName(keys[i]).size(), 255u);
    ASSERT_NE(GhostStore::Find(keys[i]), nullptr) << i;
    EXPECT_EQ(GhostStore::Find(keys[i])->raceSeconds, 30.0f + i);
  }
}

TEST_F(GhostFiles, AGhostThatCannotBeWrittenIsSaidOnceASession) {
  // The ghost folder cannot be made (a file has its name): every best run fails alike.
  std::ofstream(folder_.Path() / "ghosts") << "in the way";
  {
    platform::LogCapture log;
    GhostStore::Save(kKey, {Curve(50), 40});
    GhostStore::Save("Meadow_Circuit race 2", {Curve(50), 41});
    // Saves under two keys and a repeat of the first still give one warning, so the limit is per
    // session and not per key.
    GhostStore::Save(kKey, {Curve(50), 39});
    std::vector<std::string> warnings;
    for (const platform::LogLine& line : log.Lines()) {
      if (line.level >= platform::LogLevel::Warning) warnings.push_back(line.text);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("kept for this session only"), std::string::npos) << warnings[0];
    EXPECT_EQ(GhostStore::Find(kKey)->raceSeconds, 39) << "kept in memory all the same";
  }
  // A store that fell back to memory (its folder cannot be written) writes no ghost, and says so
  // once too.
  std::ofstream(folder_.Path() / "blocked") << "a file, not a folder";
  platform::Preferences::Open(folder_.Path() / "blocked" / "preferences.db");
  ASSERT_TRUE(platform::Preferences::Current().IsInMemory());
  // Starts a new session, so the warning already given above does not silence the one expected
  // here.
  GhostStore::Forget();
  platform::LogCapture log;
  GhostStore::Save(kKey, {Curve(50), 40});
  GhostStore::Save("Meadow_Circuit race 2", {Curve(50), 41});
  int warnings = 0;
  for (const platform::LogLine& line : log.Lines()) {
    if (line.level < platform::LogLevel::Warning) continue;
    ++warnings;
    EXPECT_NE(line.text.find("cannot be written, so no ghost file is written"), std::string::npos) << line.text;
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(GhostFiles, ADamagedTruncatedOrForeignFileIsIgnoredWithOneWarning) {
  const std::vector<std::uint8_t> good = GhostStore::Encode(kKey, {Curve(200), 12.5f});
  // Each case damages its own copy, so one change cannot affect the next.
  auto changed = [&](const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  // Gives the payload a valid header and checksum, so these cases are rejected for their version
  // or content and not for the checksum.
  auto packed = [](std::uint16_t version, const std::vector<std::uint8_t>& payload) {
    return VersionedFile::Pack("DSGH", version, payload);
  };
  ByteWriter nonsense;
  nonsense.Text(kKey);
  nonsense.F32(12.5f);
  nonsense.VarU(1'000'000'000);  // samples that are not there
  ByteWriter leap;
  leap.Text(kKey);
  leap.F32(12.5f);
  leap.VarU(2);
  // The 5 occurs once, so the test on it writes the time just before the first step's seven
  // values. The second step's first value is added to that 5, and 5 + (INT64_MAX - 2) is three
  // more than a 64-bit integer can hold.
  for (const std::int64_t v : {5, 0, 0, 0, 0, 0, 8192}) {
    if (v == 5) leap.VarU(0);  // the first step's time
    leap.VarS(v);
  }
  leap.VarU(0);
  leap.VarS(INT64_MAX - 2);  // a step that would carry the position past any number
  for (int i = 0; i < 6; ++i) leap.VarS(0);
  ByteWriter otherRace;
  otherRace.Text("Harbour_Circuit race 1");
  otherRace.F32(12.5f);
  Curve(10).Encode(otherRace);
  ByteWriter trailing;
  trailing.Text(kKey);
  trailing.F32(12.5f);
  Curve(10).Encode(trailing);
  // Four bytes after a complete path: the path alone would decode, so only a check for the end of
  // the data catches this.
  trailing.U32(7);

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // A fragment that the warning must contain, which shows that the file was refused for the
    // intended reason.
    const char* why;
  } kCases[] = {
      {"empty", {}, "is not a ghost file"},
      {"a picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}, "is not a ghost file"},
      {"only its magic", {'D', 'S', 'G', 'H'}, "is cut short"},
      {"cut in half", changed([](auto& b) { b.resize(b.size() / 2); }), "checksum does not match"},
      {"last byte lost", changed([](auto& b) { b.pop_back(); }), "checksum does not match"},
      {"one bit flipped", changed([](auto& b) { b[b.size() / 3] ^= 0x10; }), "checksum does not match"},
      {"a newer format", packed(GhostStore::kVersion + 1, {1, 2, 3}), "format version 2"},
      {"format 0", packed(0, {1, 2, 3}), "format version 0"},
      {"a count beyond its bytes", packed(1, nonsense.Bytes()), "does not hold a flight path"},
      {"bytes after the path", packed(1, trailing.Bytes()), "does not hold a flight path"},
      {"a step past any place", packed(1, leap.Bytes()), "does not hold a flight path"},
      {"another race's ghost", packed(1, otherRace.Bytes()), "is the ghost of \"Harbour_Circuit race 1\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteRaw(c.bytes);
    // Without this, Find could answer from the previous case and not read the new bytes.
    GhostStore::Forget();
    platform::LogCapture log;
    EXPECT_EQ(GhostStore::Find(kKey), nullptr);
    EXPECT_EQ(GhostStore::Find(kKey), nullptr) << "asked again";
    int warnings = 0;
    for (const platform::LogLine& line : log.Lines()) {
      if (line.level != platform::LogLevel::Warning) continue;
      ++warnings;
      EXPECT_NE(line.text.find(File().string()), std::string::npos) << line.text;
      EXPECT_NE(line.text.find(c.why), std::string::npos) << line.text;
    }
    // Two lookups but one warning: the failed read is remembered until Forget.
    EXPECT_EQ(warnings, 1);
  }

  // The next best run replaces the damaged file.
  GhostStore::Save(kKey, {Curve(50), 11});
  GhostStore::Forget();
  ASSERT_NE(GhostStore::Find(kKey), nullptr);
  EXPECT_EQ(GhostStore::Find(kKey)->raceSeconds, 11);
}

TEST_F(GhostFiles, AKillDuringTheWriteLeavesTheOldGhostOrTheNewOneNeverHalfAFile) {
  // A whole file has to exist before the first kill, or a kill before the first write finished
  // would leave nothing to read.
  GhostStore::Save(kKey, {Curve(4000), 1});
  const std::filesystem::path file = File();
  int kills = 0;
  for (std::uint64_t round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Writes ghosts of other lengths over and over until it is killed.
      for (int n = 2;; ++n) {
        std::string error;
        const auto bytes = GhostStore::Encode(kKey, {Curve(1000 + 500 * (n % 7)), static_cast<float>(n)});
        // _exit ends the child without running the parent's test cleanup, such as folder_'s
        // destructor. Code 3 marks a failed write, which the WIFSIGNALED check reports.
        if (!platform::SavedFile::Write(file, bytes, error)) _exit(3);
      }
    }
    // Spreads the kills over different moments of a write, repeatably: 500, 8419, 16338, then 4257
    // microseconds, and never more than 20499.
    usleep(static_cast<useconds_t>(500 + (round * 7919) % 20000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // kill also succeeds on a child that has exited but is not yet reaped, so only the wait status
    // tells whether the writer was still running.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ++kills;
    std::string error;
    const auto bytes = platform::SavedFile::Read(file, std::uintmax_t{1} << 30, error);
    ASSERT_TRUE(bytes) << error;
    // Decoding covers the checksum and the key, so a mix of old and new bytes would fail as well
    // as a short file.
    EXPECT_TRUE(GhostStore::Decode(*bytes, kKey, error)) << "after kill " << kills << ": " << error;
  }
  EXPECT_EQ(kills, 30);
  // What the killed writers left beside it goes with the next write.
  GhostStore::Save(kKey, {Curve(10), 1});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

}  // namespace
