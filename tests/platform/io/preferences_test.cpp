/*
 * Checks a key-value settings store kept in an SQLite file: exact round trips, conversion between
 * types, batches, recovery after a kill, replacement of damaged files, changes that wait for a
 * lock, and the process-wide current store. Tests commonly prepare the file through an earlier
 * store or a raw connection, close that by ending its scope, then open a Preferences on the same
 * path and compare. The base fixture supplies the private folder and file path; derived fixtures
 * add a second connection that holds a lock, or put environment variables back. Inner braces
 * therefore matter: they decide which connection is still open when the next one looks at the
 * file.
 */
#include "platform/io/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <random>

#include "platform/core/log.h"
#include "support/raw_db.h"
#include "support/fresh_process.h"
#include "support/temp_folder.h"
#include "support/warned.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A private folder per test: ctest runs tests in parallel processes.
class PreferencesTest : public testing::Test {
 protected:

  // A file that cannot be opened gives an empty string, not an error, so a caller that needs real
  // content must check for that.
  static std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before this returns. Existing content is replaced.
  static void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::vector<fs::path> FilesStartingWith(const std::string& prefix) const { return temp.FilesStartingWith(prefix); }

  // Must stay the first member: the two paths below are built from it in declaration order.
  testsupport::TempFolder temp{"dronesim-prefs"};
  fs::path folder = temp.Path();
  fs::path file = folder / "preferences.db";
};

using testsupport::RawDb;
using testsupport::Warned;

TEST_F(PreferencesTest, ValuesReadBackExactlyAfterReopening) {
  // Values that a detour through short decimal text or a careless cast would change: the largest
  // and smallest magnitudes, fractions without an exact binary form, negative zero and the
  // infinities. NaN is absent because SetFloat refuses it.
  const std::vector<float> floats = {95.25f,  3.4028235e38f,         0.1f, 1.0f / 3.0f, -FLT_MAX,
                                     FLT_TRUE_MIN, -0.0f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
  const std::vector<int> ints = {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  // The last string needs its explicit length: 3 letters, the zero byte and 6 letters make 10.
  // Built from the literal alone it would end after "nul". The one before it would break any SQL
  // put together by pasting values.
  const std::vector<std::string> strings = {"", "pilot", "ünïcödé ✈",
                                            "it's \"quoted\"'); DROP TABLE preferences; --",
                                            std::string("nul\0inside", 10)};
  {
    Preferences store(file);
    ASSERT_FALSE(store.IsInMemory());
    for (std::size_t i = 0; i < floats.size(); ++i) store.SetFloat("float." + std::to_string(i), floats[i]);
    for (std::size_t i = 0; i < ints.size(); ++i) store.SetInt("int." + std::to_string(i), ints[i]);
    for (std::size_t i = 0; i < strings.size(); ++i) store.SetString("string." + std::to_string(i), strings[i]);
  }
  // The fallbacks used below (12345, 7 and "fallback") are none of the stored values, so a key
  // that was lost fails the comparison instead of passing by luck.
  Preferences store(file);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    // Bit for bit, so -0.0 and 0.0 are told apart.
    float read = store.GetFloat("float." + std::to_string(i), 12345.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(floats[i]))
        << "stored " << floats[i] << ", read " << read;
  }
  for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(store.GetInt("int." + std::to_string(i), 7), ints[i]);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(store.GetString("string." + std::to_string(i), "fallback"), strings[i]);
  }
}

TEST_F(PreferencesTest, MissingKeyGivesFallback) {
  Preferences store(file);
  store.SetInt("int", 42);
  EXPECT_EQ(store.GetInt("missing", -3), -3);
  EXPECT_EQ(store.GetFloat("missing", 2.5f), 2.5f);
  EXPECT_EQ(store.GetString("missing", "none"), "none");
  EXPECT_FALSE(store.HasKey("missing"));
  EXPECT_TRUE(store.HasKey("int"));

  // Writing another type replaces the value and its type.
  store.SetString("int", "now text");
  EXPECT_EQ(store.GetString("int"), "now text");
  // The text does not convert to an integer, so getting -1 and not 42 shows that the old integer
  // is gone.
  EXPECT_EQ(store.GetInt("int", -1), -1);
}

// Values of another SQLite type than the getter's, as another program or an older version may
// have written them: read when they convert without loss, the fallback otherwise.
TEST_F(PreferencesTest, OtherTypesAreReadWhenTheyConvertWithoutLoss) {
  // No case converts to one of these three values, so finding one in the table means that the
  // getter must refuse the value.
  constexpr int kNoInt = -99;
  constexpr float kNoFloat = -99.5f;
  const char* kNoText = "(fallback)";
  const struct {
    // Pasted into the INSERT as it stands, so its SQL form gives the type: 42 is an integer, 2.0 a
    // real, '7' text and x'00ff' a blob.
    const char* literal;  // as written into the file
    // Each getter is judged on its own. 5000000000 is above the int limit of 2147483647, so GetInt
    // falls back, yet it is 9765625 times 512, which a float holds exactly. The text '1e3' reads
    // as the float 1000 but is not accepted as an integer.
    int asInt;
    float asFloat;
    const char* asText;
  } cases[] = {
      {"42", 42, 42.0f, "42"},
      {"1", 1, 1.0f, "1"},
      {"-2147483648", std::numeric_limits<int>::min(), -2147483648.0f, "-2147483648"},
      {"16777217", 16777217, kNoFloat, "16777217"},  // one more than a float holds exactly
      {"5000000000", kNoInt, 5e9f, "5000000000"},
      {"2.0", 2, 2.0f, "2"},
      {"-0.0", 0, -0.0f, "-0"},
      {"1.5", kNoInt, 1.5f, "1.5"},
      {"3e9", kNoInt, 3e9f, "3000000000"},
      {"1e300", kNoInt, kNoFloat, "1e+300"},
      {"1e-300", kNoInt, kNoFloat, "1e-300"},  // would vanish into 0
      {"'40.3'", kNoInt, 40.3f, "40.3"},
      {"'7'", 7, 7.0f, "7"},
      {"'-12'", -12, -12.0f, "-12"},
      {"'1e3'", kNoInt, 1000.0f, "1e3"},
      {"'2147483648'", kNoInt, 2147483648.0f, "2147483648"},
      {"' 7'", kNoInt, kNoFloat, " 7"},
      {"'7 laps'", kNoInt, kNoFloat, "7 laps"},
      {"'fast'", kNoInt, kNoFloat, "fast"},
      {"''", kNoInt, kNoFloat, ""},
      {"'nan'", kNoInt, kNoFloat, "nan"},
      {"'inf'", kNoInt, kNoFloat, "inf"},
      {"'1e39'", kNoInt, kNoFloat, "1e39"},
      {"x'00ff'", kNoInt, kNoFloat, kNoText},
  };
  { Preferences create(file); }
  {
    // The store created just before has made the table, and this connection closes at the end of
    // the block, before the store under test opens.
    RawDb raw(file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // Keys count from 1, "value 1" for the first case, and the reading loop below must build
      // them the same way.
      const std::string sql = "INSERT INTO preferences (key, value) VALUES ('value " + std::to_string(i + 1) + "', " +
                              cases[i].literal + ")";
      raw.Exec(sql.c_str());
    }
  }
  Preferences store(file);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string key = "value " + std::to_string(i + 1);
    EXPECT_EQ(store.GetInt(key, kNoInt), c.asInt) << c.literal;
    // Compared as bits because -0.0f == 0.0f is true, which would hide a lost sign in the "-0.0"
    // case.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store.GetFloat(key, kNoFloat)), std::bit_cast<std::uint32_t>(c.asFloat))
        << c.literal << " read as " << store.GetFloat(key, kNoFloat);
    EXPECT_EQ(store.GetString(key, kNoText), c.asText) << c.literal;
    // A key exists whatever its value's type, even for the blob, where all three getters give
    // their fallback.
    EXPECT_TRUE(store.HasKey(key)) << c.literal;
  }
}

TEST_F(PreferencesTest, ValuesWrittenByHandOutsideTheTypesRangeGiveFallback) {
  { Preferences create(file); }
  {
    RawDb raw(file);
    // Each value misses its getter's type in a different way: 5000000000 is above the int maximum,
    // 1e300 is above the float maximum of about 3.4e38, and a blob is not text.
    raw.Exec("INSERT INTO preferences (key, value) VALUES ('big', 5000000000), ('huge', 1e300), "
             "('blob', x'00ff')");
  }
  Preferences store(file);
  EXPECT_EQ(store.GetInt("big", 9), 9);
  EXPECT_EQ(store.GetFloat("huge", 9.0f), 9.0f);
  EXPECT_EQ(store.GetString("blob", "fb"), "fb");
  EXPECT_TRUE(store.HasKey("blob"));
}

// Keys the game never writes: one of another type than text (a blob), one with a zero byte in it.
// Every key listed is found again by what the list says.
TEST_F(PreferencesTest, EveryKeyListedIsFoundByItsName) {
  { Preferences create(file); }
  {
    RawDb raw(file);
    // The cast stores the key itself as a blob, which SQLite does not turn back into text. The
    // second key is three characters long, with the zero byte in the middle.
    raw.Exec("INSERT INTO preferences (key, value) VALUES (CAST('Sens' AS BLOB), 3), ('a' || char(0) || 'b', 4), "
             "('Volume', 0.5)");
  }
  Preferences store(file);
  const std::vector<std::pair<std::string, std::string>> entries = store.Entries();
  // The blob key is left out, as looking it up by the text "Sens" could not be relied on to find
  // it. "Volume" comes first because 'V' (0x56) sorts before 'a' (0x61), and the length 3 keeps
  // the part after the zero byte.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"Volume", "0.5"}, {std::string("a\0b", 3), "4"}}));
  for (const auto& [key, value] : entries) {
    EXPECT_TRUE(store.HasKey(key)) << key;
    EXPECT_EQ(store.GetString(key), value) << key;
  }
}

TEST_F(PreferencesTest, DeleteKeyAndDeleteAllLast) {
  {
    Preferences store(file);
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetInt("c", 3);
    store.DeleteKey("b");
    // Deleting a key that does not exist must do no harm to the others.
    store.DeleteKey("never-set");
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_EQ(store.GetInt("c"), 3);
  }
  {
    Preferences store(file);
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_TRUE(store.HasKey("a"));
    store.DeleteAll();
    EXPECT_TRUE(store.Entries().empty());
  }
  // Opened once more to show that DeleteAll reached the file and did not just empty the store that
  // ran it.
  Preferences store(file);
  EXPECT_TRUE(store.Entries().empty());
}

TEST_F(PreferencesTest, EntriesAreSortedByKeyWithValuesAsText) {
  Preferences store;
  store.SetInt("video.width", 1920);
  store.SetFloat("audio.volume", 0.1f);
  store.SetString("pilot.name", "Ana");
  store.SetFloat("Zoom", -2.0f);
  store.SetInt("video.width", -1280);  // overwritten, listed once

  using Entries = std::vector<std::pair<std::string, std::string>>;
  // The order is by byte value, so the capital 'Z' (0x5A) precedes 'a' (0x61). Floats are listed
  // in short form: 0.1f widened to a double is 0.10000000149..., but the list must say "0.1", and
  // -2.0f becomes "-2".
  EXPECT_EQ(store.Entries(), (Entries{{"Zoom", "-2"},
                                      {"audio.volume", "0.1"},
                                      {"pilot.name", "Ana"},
                                      {"video.width", "-1280"}}));
}

TEST_F(PreferencesTest, NaNIsRefusedAndTheOldValueKept) {
  Preferences store;
  store.SetFloat("fov", 1.5f);
  LogCapture log;
  // SQLite turns a bound NaN into NULL, so it could not be read back as a number. The setter has
  // to warn and leave the 1.5 untouched.
  store.SetFloat("fov", std::nanf(""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Preferences: refused to save NaN for fov"));
  EXPECT_EQ(store.GetFloat("fov"), 1.5f);
}

TEST_F(PreferencesTest, CommittedValuesAreSeenByASecondConnectionAtOnce) {
  Preferences writer(file);
  writer.SetInt("laps", 3);
  writer.SetString("track", "canyon");
  // The writer stays open: nothing may be waiting for a close or a later commit.
  Preferences reader(file);
  EXPECT_EQ(reader.GetInt("laps"), 3);
  EXPECT_EQ(reader.GetString("track"), "canyon");
}

TEST_F(PreferencesTest, ABatchReachesTheDiskWholeWhenItEnds) {
  Preferences store(file);
  store.SetString("yawAxle", "Axis 1");
  // A separate connection sees only committed data, which makes it the witness for when the batch
  // reaches the file.
  RawDb other(file);
  {
    // The batch lasts as long as this object: the writes below are committed together when the
    // block ends, so both axle settings appear at once or not at all.
    const Preferences::Batch together(store);
    store.SetString("yawAxle", "Axis 4");
    store.SetInt("yawFactor", -1);
    EXPECT_EQ(store.GetString("yawAxle"), "Axis 4") << "the store reads its own batch";
    // Another program, or the file after a kill, still sees the state from before the batch.
    EXPECT_EQ(other.Integer("SELECT count(*) FROM preferences WHERE key = 'yawFactor'"), 0);
    {
      // Batches nest. Ending the inner one must leave the outer open, or the first half of a pair
      // could be committed without the second.
      const Preferences::Batch inner(store);
      store.DeleteKey("rollAxle");
    }
    EXPECT_EQ(other.Integer("SELECT count(*) FROM preferences WHERE key = 'yawFactor'"), 0)
        << "an inner batch does not commit the outer one";
  }
  EXPECT_EQ(other.Integer("SELECT value FROM preferences WHERE key = 'yawFactor'"), -1);
  EXPECT_TRUE(store.UnsavedKeys().empty());
  Preferences reopened(file);
  EXPECT_EQ(reopened.GetString("yawAxle"), "Axis 4");
}

TEST_F(PreferencesTest, ValuesSurviveAKilledProcess) {
  // Forked before this test opens a store, because an SQLite connection must not be carried across
  // a fork. The child opens its own on the same path.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    Preferences store(file);
    store.SetInt("laps", 7);
    store.SetFloat("rate", 95.25f);
    store.SetString("track", "harbour");
    kill(getpid(), SIGKILL);  // no close, no checkpoint, no destructors
    // Reached only if the kill fails. _exit skips the exit handlers and destructors the child
    // copied from the parent, and the wait below then reports the wrong kind of end.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that exited or crashed for another reason would prove nothing about surviving SIGKILL,
  // so the test stops here.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The values are still only in the write-ahead log, so reading them back exercises recovery.
  EXPECT_TRUE(fs::exists(file.string() + "-wal"));

  Preferences store(file);
  EXPECT_EQ(store.GetInt("laps"), 7);
  EXPECT_EQ(store.GetFloat("rate"), 95.25f);
  EXPECT_EQ(store.GetString("track"), "harbour");
}

// Files that are not a usable store, each made by a small recipe.
struct DamagedCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  void (*make)(const fs::path& file);
};
// GoogleTest finds this by argument type when it prints the parameter. Without it, a failure would
// show the struct as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

void WriteText(const fs::path& file) { std::ofstream(file, std::ios::binary) << "this is not a database\n"; }

// The seed is fixed and the standard defines mt19937's sequence, so every run gets the same bytes
// and a failure can be repeated.
void WriteRandomBytes(const fs::path& file) {
  std::mt19937 random(1234);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The length 16 takes in the literal's terminating zero, which belongs to the magic text. The
// resize then adds 4080 filler bytes to reach 4096.
void WriteTornHeader(const fs::path& file) {
  // The right magic text followed by noise, as a half-written file might be.
  std::string bytes("SQLite format 3", 16);
  bytes.resize(4096, '\x5a');
  std::ofstream(file, std::ios::binary) << bytes;
}

// With writable_schema on, the table's stored CREATE statement can be overwritten with one cut off
// in mid-word. The header stays valid, so the damage only shows once SQLite parses the schema.
void WriteBrokenSchema(const fs::path& file) {
  RawDb raw(file);
  raw.Exec("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
  raw.Exec("PRAGMA writable_schema=ON");
  raw.Exec("UPDATE sqlite_schema SET sql = 'CREATE TABLE preferences (key TEXT PRIM' WHERE name = 'preferences'");
}

// A healthy database whose table has the right name but neither of the columns key and value. Its
// row gives volume as 3, a number the test can tell from its fallback of 5.
void WriteOtherTable(const fs::path& file) {
  RawDb raw(file);
  raw.Exec("CREATE TABLE preferences (name TEXT, setting INTEGER)");
  raw.Exec("INSERT INTO preferences VALUES ('volume', 3)");
}

// The column names are right, but an INTEGER PRIMARY KEY accepts integers only, so a text key such
// as "volume" could not be stored.
void WriteIntegerKeyTable(const fs::path& file) {
  RawDb raw(file);
  raw.Exec("CREATE TABLE preferences (key INTEGER PRIMARY KEY, value)");
}

class DamagedStoreTest : public PreferencesTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideAndAFreshStoreTakesItsPlace) {
  GetParam().make(file);
  // Taken before the store opens, as the reference for the moved file. The check below matters
  // because ReadBytes also gives an empty string when the recipe made no file.
  const std::string original = ReadBytes(file);
  ASSERT_FALSE(original.empty());

  LogCapture log;
  {
    Preferences store(file);
    ASSERT_FALSE(store.IsInMemory());
    // The fallback is expected in every case, including the one whose old table has a volume row:
    // nothing is carried over.
    EXPECT_EQ(store.GetInt("volume", 5), 5);
    store.SetInt("volume", 8);
  }

  std::vector<fs::path> aside = FilesStartingWith("preferences.db.damaged-");
  ASSERT_EQ(aside.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure does not print kilobytes of binary data.
  EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the old bytes must be kept as they were";

  EXPECT_TRUE(Warned(log, {"Preferences: " + file.string() + " is damaged", "moved it to " + aside[0].string()}));

  Preferences reopened(file);
  EXPECT_EQ(reopened.GetInt("volume"), 8);
}

// The lambda takes the case's name as the test's suffix, giving names that end in /Text or
// /TornHeader instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest,
                         testing::Values(DamagedCase{"Text", WriteText},
                                         DamagedCase{"RandomBytes", WriteRandomBytes},
                                         DamagedCase{"TornHeader", WriteTornHeader},
                                         DamagedCase{"BrokenSchema", WriteBrokenSchema},
                                         DamagedCase{"OtherTable", WriteOtherTable},
                                         DamagedCase{"IntegerKeyTable", WriteIntegerKeyTable}),
                         [](const testing::TestParamInfo<DamagedCase>& c) { return c.param.name; });

TEST_F(PreferencesTest, SecondDamagedFileGetsItsOwnName) {
  WriteText(file);
  { Preferences store(file); }
  // Overwrites the fresh store that the first open left at this path, so the second open has to
  // move a file aside while the first moved one is still there. Reusing the name would destroy the
  // earlier copy.
  WriteText(file);
  { Preferences store(file); }
  EXPECT_EQ(FilesStartingWith("preferences.db.damaged-").size(), 2u);
}

TEST_F(PreferencesTest, StoreLockedByAnotherProgramIsReadAndLeftAlone) {
  {
    RawDb raw(file);
    raw.Exec("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
    raw.Exec("INSERT INTO preferences VALUES ('volume', 3)");
  }
  const std::string original = ReadBytes(file);
  {
    // The file was made in SQLite's default journal mode, where an exclusive transaction keeps
    // other connections from reading as well as writing.
    RawDb other(file);
    other.Exec("BEGIN EXCLUSIVE");
    LogCapture log;
    Preferences store(file);
    // Busy is not damage: the file is read, not moved aside, and this session's changes stay in memory.
    EXPECT_TRUE(store.IsInMemory());
    EXPECT_EQ(store.GetInt("volume", 5), 3);
    store.SetInt("volume", 4);
    EXPECT_EQ(store.GetInt("volume", 5), 4);
    EXPECT_TRUE(Warned(log, {"Preferences: " + file.string() + " can be read but not written",
                             "another program holds it", "read its 1 settings", "kept in memory"}));
    // Ends the lock while the store is still open, so its destructor runs with the file writable
    // again. The checks below show that the 4 is not written even then.
    other.Exec("COMMIT");
  }
  EXPECT_TRUE(FilesStartingWith("preferences.db.damaged-").empty());
  EXPECT_TRUE(ReadBytes(file) == original);
  Preferences store(file);
  EXPECT_EQ(store.GetInt("volume"), 3);
}

// With no temporary folder to copy it into, a locked store is read where it is.
TEST_F(PreferencesTest, LockedStoreIsReadInPlaceWhenNoCopyCanBeMade) {
  {
    RawDb raw(file);
    raw.Exec("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
    raw.Exec("INSERT INTO preferences VALUES ('volume', 3)");
  }
  const char* tmp = std::getenv("TMPDIR");
  // Copied, since setenv may invalidate the pointer getenv gave. The optional keeps an unset
  // variable apart from an empty one, so it can be put back exactly.
  const std::optional<std::string> saved = tmp ? std::optional<std::string>(tmp) : std::nullopt;
  setenv("TMPDIR", (folder / "no such folder").c_str(), 1);
  {
    RawDb other(file);
    other.Exec("BEGIN EXCLUSIVE");
    Preferences store(file);
    EXPECT_TRUE(store.IsInMemory());
    EXPECT_EQ(store.GetInt("volume", 5), 3);
    other.Exec("COMMIT");
  }
  // The checks above are EXPECTs, which carry on after a failure, so the variable is restored in
  // that case too.
  if (saved) setenv("TMPDIR", saved->c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_TRUE(FilesStartingWith("preferences.db.damaged-").empty());
}

// Another connection holds the write lock for longer than a write waits.
class UnsavedChangeTest : public PreferencesTest {
 protected:
  // The order matters: the store opens and commits laps as 3 while the file is free. With the lock
  // taken first, the write of 3 would itself have to wait. BEGIN IMMEDIATE blocks other writers
  // but still lets OnDisk read.
  void SetUp() override {
    store.emplace(file);
    store->SetInt("laps", 3);
    other.Exec("BEGIN IMMEDIATE");
  }
  void Release() { other.Exec("ROLLBACK"); }
  // What another program reading the file sees; -1 when the key is not there.
  std::int64_t OnDisk(const std::string& key) {
    RawDb reader(file);
    const std::string sql = "SELECT value FROM preferences WHERE key = '" + key + "'";
    return reader.Integer(sql.c_str());
  }

  // Optional so that a test can close the store with reset() and then look at the file while the
  // fixture is still alive.
  std::optional<Preferences> store;
  RawDb other{file};
};

TEST_F(UnsavedChangeTest, IsReadBackAndSavedWithTheNextWrite) {
  LogCapture log;
  store->SetInt("laps", 4);
  EXPECT_TRUE(Warned(log, {"Preferences: could not save laps: database is locked", "not yet on disk"}));
  EXPECT_EQ(store->GetInt("laps"), 4);
  EXPECT_EQ(store->UnsavedKeys(), std::vector<std::string>{"laps"});
  EXPECT_EQ(OnDisk("laps"), 3);

  // Said once per setting, however often it is written while the file is busy.
  store->SetInt("laps", 5);
  store->SetInt("gates", 8);
  int warnings = 0;
  // Each matching line adds 1, so the two writes of laps must together give a single warning.
  for (const LogLine& line : log.Lines()) warnings += line.text.find("could not save laps") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(Warned(log, {"could not save gates", "not yet on disk"}));
  // Sorted by key, not by time of writing: laps was changed first but is listed second.
  EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"gates", "laps"}));

  Release();
  // The first write to get through takes the waiting ones with it. Only the newest value of each
  // key counts, so laps reaches the disk as 5.
  store->SetString("track", "canyon");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Preferences: saved the changes that were waiting (gates, laps)"));
  EXPECT_TRUE(store->UnsavedKeys().empty());
  EXPECT_EQ(OnDisk("laps"), 5);
  EXPECT_EQ(OnDisk("gates"), 8);
  Preferences reopened(file);
  EXPECT_EQ(reopened.GetString("track"), "canyon");
}

TEST_F(UnsavedChangeTest, IsSavedWhenTheStoreCloses) {
  store->SetInt("laps", 4);
  Release();
  LogCapture log;
  // Runs the destructor, which tries once more to write what is waiting. The log capture starts
  // just before, so the message found must come from closing.
  store.reset();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Preferences: saved the changes that were waiting (laps)"));
  EXPECT_EQ(OnDisk("laps"), 4);
}

TEST_F(UnsavedChangeTest, StillBusyWhenTheStoreClosesIsReportedAsLost) {
  store->SetInt("laps", 4);
  store->SetInt("gates", 8);
  LogCapture log;
  // The lock is still held, so the last attempt fails too. The loss must be logged as an error
  // naming both keys, and the file keeps the 3 from SetUp.
  store.reset();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Preferences: could not save gates, laps before closing (database is "
                                            "locked); these changes are lost"));
  Release();
  EXPECT_EQ(OnDisk("laps"), 3);
}

TEST_F(UnsavedChangeTest, DeletionsWaitLikeValues) {
  // The lock is let go just long enough to commit gates, so that the file has a row for the
  // waiting DeleteAll to remove.
  Release();
  store->SetInt("gates", 8);
  other.Exec("BEGIN IMMEDIATE");
  store->DeleteKey("laps");
  EXPECT_FALSE(store->HasKey("laps"));
  store->DeleteAll();
  store->SetInt("best", 7);
  EXPECT_FALSE(store->HasKey("gates"));
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(store->Entries(), (Entries{{"best", "7"}}));
  // "*" stands for the waiting DeleteAll, which also covers the earlier deletion of laps. best was
  // set afterwards and must be applied after the wipe; the other way round it would be erased.
  EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"*", "best"}));
  EXPECT_EQ(OnDisk("gates"), 8);

  Release();
  store.reset();
  Preferences reopened(file);
  EXPECT_EQ(reopened.Entries(), (Entries{{"best", "7"}}));
}

TEST_F(PreferencesTest, FolderThatCannotBeCreatedFallsBackToMemory) {
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // permissions the test runs with.
  WriteBytes(folder / "blocker", "a file where a folder should be");
  LogCapture log;
  Preferences store(folder / "blocker" / "dronesim" / "preferences.db");
  EXPECT_TRUE(store.IsInMemory());
  EXPECT_TRUE(Warned(log, {"Preferences: cannot create folder " + (folder / "blocker" / "dronesim").string(),
                           "kept in memory"}));
  store.SetInt("laps", 2);
  EXPECT_EQ(store.GetInt("laps"), 2);
}

// Open, OpenDefault and DefaultFile read HOME and XDG_DATA_HOME; each test puts them back.
class CurrentPreferencesTest : public PreferencesTest {
 protected:
  // Records both variables before a test changes them, with nullopt for one that was not set, so
  // TearDown can unset it again.
  void SetUp() override {
    PreferencesTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    // The current store is shared by the whole process. Switching it to memory keeps it from
    // staying on a file in this test's folder after the test ends.
    Preferences::OpenInMemory();
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    PreferencesTest::TearDown();
  }
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1); else unsetenv(name);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(CurrentPreferencesTest, DefaultFileFollowsTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> expected;
  };
  // An absolute XDG_DATA_HOME wins. Unset, empty or relative, it is passed over for HOME with
  // .local/share added, and without a usable HOME there is no default file at all.
  const Case cases[] = {
      {"/data", "/home/ana", fs::path("/data/dronesim/preferences.db")},
      {nullptr, "/home/ana", fs::path("/home/ana/.local/share/dronesim/preferences.db")},
      {"", "/home/ana", fs::path("/home/ana/.local/share/dronesim/preferences.db")},
      {"relative/data", "/home/ana", fs::path("/home/ana/.local/share/dronesim/preferences.db")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    Set("XDG_DATA_HOME", c.xdg);
    Set("HOME", c.home);
    EXPECT_EQ(Preferences::DefaultFile(), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST_F(CurrentPreferencesTest, OpenDefaultCreatesTheStoreInTheDataFolder) {
  Set("XDG_DATA_HOME", (folder / "data").c_str());
  // Neither the data folder nor dronesim inside it exists yet, so opening has to create both.
  Preferences::OpenDefault();
  Preferences::Current().SetInt("laps", 9);
  EXPECT_EQ(Preferences::Current().File(), folder / "data" / "dronesim" / "preferences.db");
  // Moves the current store off the file, so the value read next comes from what was saved there.
  Preferences::OpenInMemory();
  Preferences store(folder / "data" / "dronesim" / "preferences.db");
  EXPECT_EQ(store.GetInt("laps"), 9);
}

TEST_F(CurrentPreferencesTest, OpenDefaultWithoutDataFolderStaysInMemory) {
  Set("XDG_DATA_HOME", nullptr);
  Set("HOME", nullptr);
  Preferences::OpenDefault();
  EXPECT_TRUE(Preferences::Current().IsInMemory());
}

TEST_F(CurrentPreferencesTest, OpenSwitchesTheStoreBehindTheSameObject) {
  // Callers may keep this reference across a switch, so opening another store must replace what
  // the object holds and not the object itself.
  Preferences& held = Preferences::Current();
  Preferences::Open(file);
  EXPECT_EQ(&held, &Preferences::Current());
  EXPECT_EQ(held.File(), file);
  held.SetString("track", "canyon");

  Preferences::OpenInMemory();
  EXPECT_TRUE(held.IsInMemory());
  EXPECT_FALSE(held.HasKey("track"));  // a new, empty store
  Preferences store(file);
  EXPECT_EQ(store.GetString("track"), "canyon");
}

// Only a process that never opened a store can show what Current() does first, so the test runs
// itself again in a new process with HOME pointing at an empty folder.
TEST_F(CurrentPreferencesTest, BeforeAnyOpenCurrentIsInMemoryAndTouchesNoFiles) {
  // Both processes run this same body. The new one takes this branch and returns, while the first
  // goes on below to launch it and inspect the folder.
  if (testsupport::InFreshProcess()) {
    EXPECT_TRUE(Preferences::Current().IsInMemory());
    Preferences::Current().SetInt("laps", 1);
    EXPECT_EQ(Preferences::Current().GetInt("laps"), 1);
    return;
  }
  fs::create_directories(folder / "home");
  testsupport::RerunInFreshProcess(folder / "home");
  // Even an empty .local folder left behind would fail this, so it also catches a store that only
  // prepares its path.
  EXPECT_TRUE(fs::is_empty(folder / "home"));
}

}  // namespace
}  // namespace platform
