#include "platform/io/asset_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/resources.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::AssetFolder;

// Lays out the folders under `root` that hold places, then asks where a binary in root/bin finds
// its assets.
struct LayoutCase {
  const char* name;
  std::vector<std::string> withPlaces;
  std::string expected;  // relative to root; empty for none
};

TEST(AssetFolder, IsFoundFromTheBinarysOwnFolderInstalledOrInTheBuildTree) {
  const LayoutCase cases[] = {
      {"installed", {"share/dronesim"}, "share/dronesim"},
      {"build tree", {"bin/assets"}, "bin/assets"},
      {"both: the installed one", {"share/dronesim", "bin/assets"}, "share/dronesim"},
      {"neither holds places (the share folder has only sounds)", {}, ""},
  };
  for (const LayoutCase& c : cases) {
    testsupport::TempFolder root("dronesim-asset-folder");
    fs::create_directories(root.Path() / "bin");
    fs::create_directories(root.Path() / "share/dronesim/Audio");
    for (const std::string& folder : c.withPlaces) fs::create_directories(root.Path() / folder / "places");
    const fs::path expected = c.expected.empty() ? fs::path() : root.Path() / c.expected;
    EXPECT_EQ(AssetFolder::For(root.Path() / "bin"), expected) << c.name;
  }
  EXPECT_EQ(AssetFolder::For(""), fs::path()) << "a binary of unknown place finds nothing";
}

// The suite's binary finds the build's assets through the link beside it, as the game does.
TEST(AssetFolder, TheRunningProgramFindsTheBuildsAssets) {
  const fs::path& folder = AssetFolder::Current();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_regular_file(folder / "places/meadow.json"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Audio/tap.wav"));
  EXPECT_TRUE(fs::is_regular_file(folder / "PlaceScreen/Plug.png"));
  EXPECT_TRUE(fs::is_regular_file(folder / "fonts/DejaVuSans.ttf")) << "the link leads to the system's font";
  EXPECT_EQ(platform::Resources::DefaultSearchFolders(), std::vector<fs::path>{folder});
}

}  // namespace
