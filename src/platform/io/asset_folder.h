#pragma once

#include <filesystem>

namespace platform {

/// Where the game's read-only data lives: the places, the sounds and previews made at build time,
/// and the font. Found from the program's own location, so the game runs wherever it was
/// installed or unpacked, and from its build folder.
class AssetFolder {
 public:
  /// The asset folder of a program whose binary is in `binaryFolder`: the installed layout's
  /// share folder (`../share/dronesim` beside `bin/`), else `assets` beside the binary (the build
  /// folder). Empty when neither holds a `places` folder.
  static std::filesystem::path For(const std::filesystem::path& binaryFolder);
  /// The folders For looks in, in order: what a message about missing data names.
  static std::filesystem::path InstalledFor(const std::filesystem::path& binaryFolder);
  static std::filesystem::path BesideBinary(const std::filesystem::path& binaryFolder);

  /// The running program's asset folder, found once; empty when it has none.
  static const std::filesystem::path& Current();
  /// The folder holding the running program's binary; empty when the system does not say.
  static std::filesystem::path BinaryFolder();
};

}  // namespace platform
