#include "platform/io/asset_folder.h"

#include <SDL.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool HoldsData(const fs::path& folder) {
  std::error_code error;
  return fs::is_directory(folder / "places", error);
}

}  // namespace

fs::path AssetFolder::InstalledFor(const fs::path& binaryFolder) {
  // The share folder as seen from the bin folder, as the build's install layout puts them.
  return (binaryFolder / DRONESIM_ASSETS_FROM_BINARY).lexically_normal();
}

fs::path AssetFolder::BesideBinary(const fs::path& binaryFolder) { return binaryFolder / "assets"; }

fs::path AssetFolder::For(const fs::path& binaryFolder) {
  if (binaryFolder.empty()) return {};
  for (const fs::path& folder : {InstalledFor(binaryFolder), BesideBinary(binaryFolder)}) {
    if (HoldsData(folder)) return folder;
  }
  return {};
}

fs::path AssetFolder::BinaryFolder() {
  // SDL reads the binary's own path (/proc/self/exe on Linux); it needs no SDL_Init.
  char* base = SDL_GetBasePath();
  if (!base) return {};
  fs::path folder(base);
  SDL_free(base);
  return folder.parent_path();  // drops the trailing separator
}

const fs::path& AssetFolder::Current() {
  static const fs::path folder = For(BinaryFolder());
  return folder;
}

}  // namespace platform
