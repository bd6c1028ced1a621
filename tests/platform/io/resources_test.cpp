/*
 * Tests how Resources turns a name without extension into a picture or sound clip: the search
 * through an ordered list of folders, the refusal of unsuitable paths, the warnings, the cache and
 * the conversion to common formats. The search folders and the cache belong to Resources itself
 * rather than to an object, so the fixtures set the folders before each test. One fixture writes
 * small files into a temporary folder and loads them back. The other loads the assets from the
 * default folders and measures their pixels and samples against ranges, not exact contents.
 */
#include "platform/io/resources.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/core/log.h"
#include "support/warned.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::Warned;

int WarningCount(const LogCapture& log) {
  const auto lines = log.Lines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const LogLine& line) { return line.level == LogLevel::Warning; }));
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement; a load
  // that follows sees the whole file.
  std::ofstream(file, std::ios::binary) << bytes;
}

// A WAV file of any PCM layout: format tag 1 is integer, 3 is float.
std::string Wav(int formatTag, int channels, int rate, int bits, const std::string& data) {
  // The header is built by hand, with numbers written low byte first as WAV needs. The RIFF size
  // is 36 plus the data because it leaves out its own eight leading bytes of the 44-byte header.
  // For 16-bit stereo at 22050 Hz a frame is 2 * 16 / 8 = 4 bytes and the byte rate is 88200.
  std::string out;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * i)); };
  const int frameBytes = channels * bits / 8;
  out += "RIFF";
  u32(static_cast<std::uint32_t>(36 + data.size()));
  out += "WAVEfmt ";
  u32(16);
  u16(static_cast<std::uint16_t>(formatTag));
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * frameBytes));
  u16(static_cast<std::uint16_t>(frameBytes));
  u16(static_cast<std::uint16_t>(bits));
  out += "data";
  u32(static_cast<std::uint32_t>(data.size()));
  return out + data;
}

// Copies the values in the machine's own byte order, which matches the WAV layout on a
// little-endian machine. T has to be a plain type such as an integer or float, since its memory is
// copied directly.
template <typename T>
std::string Bytes(std::initializer_list<T> values) {
  std::string out(values.size() * sizeof(T), '\0');
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Two search folders in a private temporary folder: "generated" first, then "source".
class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string; the finished name is read
    // back from the same buffer.
    std::string pattern = (fs::temp_directory_path() / "dronesim-resources-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    generated = root / "generated";
    source = root / "source";
    fs::create_directories(generated);
    fs::create_directories(source);
    Resources::SetSearchFolders({generated, source});
  }
  void TearDown() override {
    // The folder list outlives the fixture, so the defaults are put back before the temporary
    // folder goes. Passing an error code to remove_all keeps a failed deletion from throwing.
    Resources::SetSearchFolders(Resources::DefaultSearchFolders());
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path root, generated, source;
};

TEST_F(ResourcesTest, FindLooksInGeneratedAssetsBeforeSourceAssets) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to root
    std::string path;
    std::string expected;  // relative to root; empty for none
  };
  // The cases share one folder tree and leave their files behind, so each needs a name of its own.
  // In case "c" the .jpg wins although .png is asked for first: both extensions are tried in
  // "generated" before "source" is looked at.
  const Case cases[] = {
      {"both folders", {"generated/a.png", "source/a.png"}, "a", "generated/a.png"},
      {"source only", {"source/b.png"}, "b", "source/b.png"},
      {"every extension in a folder before the next folder", {"generated/c.jpg", "source/c.png"}, "c",
       "generated/c.jpg"},
      {"extensions in the order given", {"generated/d.jpg", "generated/d.png"}, "d", "generated/d.png"},
      {"nested path", {"source/Audio/e.png"}, "Audio/e", "source/Audio/e.png"},
      {"nothing", {}, "f", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : c.files) WriteBytes(root / file, "x");
    LogCapture log;
    EXPECT_EQ(Resources::Find(c.path, {".png", ".jpg"}), c.expected.empty() ? fs::path() : root / c.expected);
    EXPECT_EQ(WarningCount(log), 0) << "looking is not an error";
  }

  // A folder with the resource's name is not the resource.
  fs::create_directories(generated / "g.png");
  WriteBytes(source / "g.png", "x");
  EXPECT_EQ(Resources::Find("g", {".png"}), source / "g.png");
}

TEST_F(ResourcesTest, PathsThatLeaveTheFoldersAreRefused) {
  WriteBytes(root / "secret.png", "x");  // exists, outside every search folder
  WriteBytes(generated / "inside.png", "x");
  // "inside/../inside" would end at a file that exists within the folders, and is still refused:
  // the ".." itself counts, not where the path ends up. The absolute path matters because joining
  // a folder with an absolute path drops the folder.
  const std::string refused[] = {"../secret", "PlaceScreen/../../secret", "inside/../inside",
                                 (root / "secret").string(), ""};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    LogCapture log;
    EXPECT_TRUE(Resources::Find(path, {".png"}).empty());
    EXPECT_TRUE(Warned(log, "refused resource path '" + path + "'"));
    EXPECT_TRUE(Resources::LoadPicture(path).Empty());
    EXPECT_FALSE(Warned(log, "missing resource")) << "refused, not looked for";
  }
  // A leading "./" is allowed and stays in the result. Paths compare part by part without being
  // normalized, so the expected value has to keep the "./" too.
  EXPECT_EQ(Resources::Find("./inside", {".png"}), generated / "./inside.png");
}

TEST_F(ResourcesTest, MissingResourceWarnsWithItsPathOnce) {
  LogCapture log;
  EXPECT_TRUE(Resources::LoadPicture("PlaceScreen/Nowhere").Empty());
  // The message names the folders in search order, so it depends on the order given in SetUp.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "missing resource PlaceScreen/Nowhere (looked for PlaceScreen/Nowhere.png in " +
                                                   generated.string() + ", " + source.string() + ")"));
  EXPECT_EQ(Resources::LoadSoundClip("Audio/Nowhere"), nullptr);
  EXPECT_TRUE(Warned(log, "missing resource Audio/Nowhere (looked for Audio/Nowhere.wav in "));
  EXPECT_EQ(WarningCount(log), 2);

  // Asked again every frame, it is still reported only once.
  Resources::LoadPicture("PlaceScreen/Nowhere");
  Resources::LoadSoundClip("Audio/Nowhere");
  EXPECT_EQ(WarningCount(log), 2);
}

TEST_F(ResourcesTest, PictureLoadsAsRgbaAndIsCached) {
  // Six RGB pixels, 3 wide and 2 high; the 9 passed to the writer is the length of a row, 3 pixels
  // of 3 bytes.
  const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  fs::create_directories(generated / "PlaceScreen");
  ASSERT_NE(stbi_write_png((generated / "PlaceScreen/Tiny.png").c_str(), 3, 2, 3, rgb, 9), 0);

  const Picture picture = Resources::LoadPicture("PlaceScreen/Tiny");
  ASSERT_FALSE(picture.Empty());
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  ASSERT_EQ(picture.rgba.size(), 3u * 2 * 4);
  // Pixel i starts at byte 3i in the source and 4i in the result. For i = 3, the bytes 10, 20, 30
  // at 9 to 11 must turn up at 12 to 14, with 255 at 15.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(picture.rgba[i * 4 + 0], rgb[i * 3 + 0]);
    EXPECT_EQ(picture.rgba[i * 4 + 1], rgb[i * 3 + 1]);
    EXPECT_EQ(picture.rgba[i * 4 + 2], rgb[i * 3 + 2]);
    EXPECT_EQ(picture.rgba[i * 4 + 3], 255) << "opaque when the file has no alpha";
  }

  // With the file gone, only the cache can supply the picture. After ClearCache the next load has
  // to go back to the disk, where it finds nothing.
  fs::remove(generated / "PlaceScreen/Tiny.png");
  EXPECT_EQ(Resources::LoadPicture("PlaceScreen/Tiny").rgba, picture.rgba) << "served from the cache";
  Resources::ClearCache();
  EXPECT_TRUE(Resources::LoadPicture("PlaceScreen/Tiny").Empty());
}

TEST_F(ResourcesTest, DamagedFilesLoadAsNothingWithAWarning) {
  WriteBytes(generated / "Broken.png", "not a picture at all");
  // "RIFF" and "WAVE" stand where a real file has them, but no format or data follows, so
  // recognizing the markers is not enough to load it.
  WriteBytes(generated / "Broken.wav", "RIFF....WAVEjunk");
  LogCapture log;
  EXPECT_TRUE(Resources::LoadPicture("Broken").Empty());
  EXPECT_TRUE(Warned(log, "cannot read picture Broken"));
  EXPECT_EQ(Resources::LoadSoundClip("Broken"), nullptr);
  EXPECT_TRUE(Warned(log, "cannot read sound Broken"));
}

// Whatever the file holds, the device gets 16-bit mono or stereo at the file's rate.
TEST_F(ResourcesTest, SoundsAreConvertedToSixteenBitMonoOrStereo) {
  struct Case {
    const char* name;
    std::string wav;
    int channels;
    std::vector<std::int16_t> samples;  // empty: only the layout is checked
  };
  // 8-bit samples are unsigned around 128, so 192 becomes (192 - 128) * 256 = 16384 and 64 becomes
  // -16384. Float 0.5 scales to about 16383, and the tolerance of 2 below absorbs differences in
  // rounding. The eight four-channel samples make two frames, which must survive the reduction to
  // stereo.
  const Case cases[] = {
      {"8-bit mono", Wav(1, 1, 22050, 8, Bytes<std::uint8_t>({128, 192, 64})), 1, {0, 16384, -16384}},
      {"16-bit stereo", Wav(1, 2, 22050, 16, Bytes<std::int16_t>({100, -100, 32767, -32768})), 2,
       {100, -100, 32767, -32768}},
      {"float stereo", Wav(3, 2, 22050, 32, Bytes<float>({0.5f, -0.5f, 0, 1})), 2, {16383, -16383, 0, 32767}},
      {"four channels", Wav(1, 4, 22050, 16, Bytes<std::int16_t>({1000, 1000, 1000, 1000, 0, 0, 0, 0})), 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Audio/") + c.name;
    WriteBytes(generated / (name + ".wav"), c.wav);
    const auto clip = Resources::LoadSoundClip(name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->SampleRate(), 22050);
    EXPECT_EQ(clip->Channels(), c.channels);
    if (c.samples.empty()) {
      EXPECT_EQ(clip->FrameCount(), 2u);
      continue;
    }
    ASSERT_EQ(clip->Samples().size(), c.samples.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(clip->Samples()[i], c.samples[i], 2) << i;
    // Compares the pointers, not the samples: a second load must return the very same clip object.
    EXPECT_EQ(Resources::LoadSoundClip(name), clip) << "the same clip is shared";
  }
}

// The files the build makes, read through the default search folders.
class GeneratedAssetsTest : public testing::Test {
 protected:
  void SetUp() override { Resources::SetSearchFolders(Resources::DefaultSearchFolders()); }

  // Largest absolute sample as a fraction of full scale. The work is done in int because 32768,
  // the size of the lowest sample, does not fit in 16 bits; that sample gives exactly 1.0.
  static double Peak(const SoundClip& clip) {
    int peak = 0;
    for (std::int16_t s : clip.Samples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak / 32768.0;
  }
  // Root mean square of the samples from `from` up to but not including `to`, on the same scale as
  // Peak. The range must not be empty, or the division is 0 / 0.
  static double Rms(const SoundClip& clip, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += std::pow(clip.Samples()[i] / 32768.0, 2);
    return std::sqrt(sum / static_cast<double>(to - from));
  }
  // Played as a loop, the jump and the bend from the last sample to the first are no bigger
  // than anywhere inside the clip: no click at the seam.
  static void ExpectSeamless(const SoundClip& clip) {
    const auto& s = clip.Samples();
    const std::size_t n = s.size();
    // Wraps an index around the loop: with 100 samples, -1 becomes 99 and -2 becomes 98. Adding n
    // once is enough for the small negative indices used here. The result is an int so that
    // differences cannot overflow 16 bits.
    auto at = [&](std::ptrdiff_t i) { return static_cast<int>(s[static_cast<std::size_t>((i + static_cast<std::ptrdiff_t>(n)) % static_cast<std::ptrdiff_t>(n))]); };
    int maxStep = 0, maxBend = 0;
    // Stops short of both ends so that no step or bend across the seam enters the maxima it is
    // judged by. The bend is the second difference: 10, 14, 15 gives 15 - 28 + 10 = -3, a bend of
    // 3.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const auto k = static_cast<std::ptrdiff_t>(i);
      maxStep = std::max(maxStep, std::abs(at(k + 1) - at(k)));
      maxBend = std::max(maxBend, std::abs(at(k + 1) - 2 * at(k) + at(k - 1)));
    }
    EXPECT_LE(std::abs(at(0) - at(-1)), maxStep);
    // Two bends cross the seam, one centred on the last sample and one on the first. Rounding to
    // whole samples can alone shift a bend by 0.5 + 2 * 0.5 + 0.5 = 2, which the extra 2 allows
    // for.
    EXPECT_LE(std::abs(at(0) - 2 * at(-1) + at(-2)), maxBend + 2);
    EXPECT_LE(std::abs(at(1) - 2 * at(0) + at(-1)), maxBend + 2);
  }
};

TEST_F(GeneratedAssetsTest, MotorHumIsASeamlessOneSecondLoop) {
  const auto hum = Resources::LoadSoundClip("Audio/quad_loop");
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(hum->SampleRate(), 44100);
  // ExpectSeamless compares neighbouring samples, which follow each other in time only when there
  // is one channel.
  EXPECT_EQ(hum->Channels(), 1);
  EXPECT_NEAR(hum->DurationSeconds(), 1.0, 0.1);
  EXPECT_GT(Peak(*hum), 0.3);
  EXPECT_LT(Peak(*hum), 1.0);
  ExpectSeamless(*hum);
}

TEST_F(GeneratedAssetsTest, TapIsAShortClickThatDiesAway) {
  const auto tap = Resources::LoadSoundClip("Audio/tap");
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->SampleRate(), 44100);
  EXPECT_NEAR(tap->DurationSeconds(), 0.040, 0.01);
  const std::size_t n = tap->FrameCount();
  EXPECT_GT(Rms(*tap, 0, n / 4), 0.02);
  // The last quarter must have less than a twentieth of the first quarter's level: if the start
  // measures 0.1, the end must be under 0.005.
  EXPECT_LT(Rms(*tap, 3 * n / 4, n), 0.05 * Rms(*tap, 0, n / 4));
  EXPECT_LE(Peak(*tap), 0.5);
}

TEST_F(GeneratedAssetsTest, MenuMusicIsAQuietSeamlessLoop) {
  const auto music = Resources::LoadSoundClip("Audio/background_music");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->SampleRate(), 44100);
  EXPECT_GE(music->DurationSeconds(), 8.0);
  EXPECT_LE(music->DurationSeconds(), 16.0);
  EXPECT_LT(Peak(*music), 0.5);
  EXPECT_GT(Peak(*music), 0.1);
  ExpectSeamless(*music);
}

TEST_F(GeneratedAssetsTest, PlacePreviewsAreDistinctLandscapesAndThePlugIsDark) {
  struct Rgb {
    double r, g, b;
  };
  // Average colour of the rows from fromRow up to but not including toRow, each channel scaled to
  // 0..1 and alpha ignored. The range needs at least one row, since the sum is divided by the
  // pixel count.
  auto meanOfRows = [](const Picture& p, int fromRow, int toRow) {
    Rgb sum{0, 0, 0};
    for (int y = fromRow; y < toRow; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const unsigned char* px = &p.rgba[static_cast<std::size_t>((y * p.width + x) * 4)];
        sum = {sum.r + px[0], sum.g + px[1], sum.b + px[2]};
      }
    }
    const double n = static_cast<double>((toRow - fromRow) * p.width) * 255;
    return Rgb{sum.r / n, sum.g / n, sum.b / n};
  };
  // Sum of the channel differences, so 0 for equal colours and 3 between black and white.
  auto distance = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };

  std::vector<Rgb> grounds;
  for (const char* place : {"Meadow", "Harbour", "Hall", "Plug"}) {
    SCOPED_TRACE(place);
    const Picture p = Resources::LoadPicture(std::string("PlaceScreen/") + place);
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.width, 512);
    EXPECT_EQ(p.height, 288);
    EXPECT_EQ(p.rgba.size(), 512u * 288 * 4);
    // The sky at the top, the ground at the bottom (the previews show each place from its menu
    // camera, under the game's one daylight sky).
    const Rgb sky = meanOfRows(p, 0, 40), ground = meanOfRows(p, 248, 288);
    if (std::string(place) == "Plug") {
      const Rgb all = meanOfRows(p, 0, p.height);
      // The sum of three channels is compared, so the limit means an average brightness below a
      // quarter.
      EXPECT_LT(all.r + all.g + all.b, 3 * 0.25) << "dark";
      // Red and green are each held close to blue, which also keeps them within 0.02 of each
      // other.
      EXPECT_LT(std::abs(all.r - all.b) + std::abs(all.g - all.b), 0.02) << "grey";
    } else {
      EXPECT_GT(distance(sky, ground), 0.3) << "sky and ground differ";
      grounds.push_back(ground);
    }
  }
  // Plug adds no ground colour, so the four pictures leave three to compare.
  ASSERT_EQ(grounds.size(), 3u);
  for (std::size_t i = 0; i < grounds.size(); ++i) {
    // j stays below i, so each pair is compared once and no ground is compared with itself.
    for (std::size_t j = 0; j < i; ++j) EXPECT_GT(distance(grounds[i], grounds[j]), 0.1) << "each place has its own ground";
  }
}

}  // namespace
}  // namespace platform
