// The location list's preview pictures are drawn from the place files themselves at build time
// (tools/make_assets), so a preview shows the place: its ground, its scenery, its gates.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  /// The colour at (u, v), u right and v down, 0 to 1 each, in 0 to 1.
  std::array<double, 3> At(double u, double v) const {
    const int x = std::min(width - 1, static_cast<int>(u * width));
    const int y = std::min(height - 1, static_cast<int>(v * height));
    const unsigned char* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
  }
};

Picture Load(const std::filesystem::path& file) {
  Picture picture;
  int channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 4);
  if (!pixels) return picture;
  picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(picture.width * picture.height * 4));
  stbi_image_free(pixels);
  return picture;
}

// A place of a few plain things in front of its menu camera: a red box straight ahead, a blue
// ground, and its race's one gate in green to the right.
TEST(PlacePreviews, APreviewShowsThePlacesOwnGroundSceneryAndGates) {
  testsupport::TempFolder folder("dronesim-previews");
  const std::filesystem::path file = folder.Path() / "probe.json";
  std::ofstream(file) << R"({
    "name": "Probe",
    "menuCamera": {"position": [0, 2, -10]},
    "scenery": [
      {"shape": "ground", "position": [0, 0, 0], "size": [400, 1, 400], "color": [0.1, 0.2, 0.9]},
      {"shape": "box", "position": [0, 2, 2], "size": [2, 2, 1], "color": [0.9, 0.1, 0.1]}
    ],
    "tracks": [
      {"kind": "circuit", "number": 1, "start": {"position": [0, 1, -8]},
       "gates": [{"position": [5, 2, 2], "width": 2, "height": 2, "thickness": 0.6, "color": [0.1, 0.9, 0.1]}]}
    ]
  })";
  const std::string command = std::string(DRONESIM_MAKE_ASSETS) + " " + folder.Path().string() + " " + file.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Picture picture = Load(folder.Path() / "PlaceScreen/Probe.png");
  ASSERT_GT(picture.width, 0);

  auto dominant = [](std::array<double, 3> c) { return c[0] > c[1] && c[0] > c[2] ? 'r' : c[1] > c[2] ? 'g' : 'b'; };
  // Ahead, at the camera's height: the box. Below: the ground. Above: the daylight sky.
  EXPECT_EQ(dominant(picture.At(0.5, 0.5)), 'r');
  EXPECT_EQ(dominant(picture.At(0.5, 0.95)), 'b');
  EXPECT_EQ(dominant(picture.At(0.5, 0.05)), 'b');
  EXPECT_GT(picture.At(0.5, 0.05)[2], 0.6) << "a bright sky";
  // The gate's left bar, 4 units right of the centre at 12 ahead (60 degrees up and down, 16:9).
  const double tanHalf = std::tan(30.0 * std::acos(-1.0) / 180);
  const double u = 0.5 + (4.0 / 12.0) / (tanHalf * 512.0 / 288.0) / 2;
  EXPECT_EQ(dominant(picture.At(u, 0.5)), 'g') << "at u = " << u;
}

// The shipped places' previews are made the same way: the harbour is a daylight yard by the sea
// under a blue sky, with its race's yellow gates, not a sunset.
TEST(PlacePreviews, TheShippedHarbourPreviewIsItsDaylightYardWithItsYellowGates) {
  const Picture picture = Load(std::filesystem::path(DRONESIM_BUILT_ASSETS) / "PlaceScreen/Harbour.png");
  ASSERT_GT(picture.width, 0);
  double red = 0, blue = 0;
  int yellow = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto c = picture.At((x + 0.5) / picture.width, (y + 0.5) / picture.height);
      if (y < picture.height / 3) {
        red += c[0];
        blue += c[2];
      }
      if (c[0] > 0.5 && c[1] > 0.45 && c[2] < 0.2 && c[0] - c[1] < 0.25) ++yellow;
    }
  }
  EXPECT_GT(blue, red * 1.3) << "the upper third is a blue daylight sky";
  EXPECT_GT(yellow, 200) << "the race's yellow gates show";
}

}  // namespace
