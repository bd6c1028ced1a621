#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/picture.h"
#include "platform/audio/sound_clip.h"

namespace platform {

/// Finds and loads the game's files by resource path: a relative path with '/' separators and
/// no extension ("PlaceScreen/Meadow"), looked up in the search folders in order: by default
/// the game's asset folder. A resource path never leaves the
/// folders: absolute paths and ".." segments are refused with a warning.
///
/// Loaded pictures and clips are cached by resource path, failures included, so a missing file
/// is reported once. Main thread only.
class Resources {
 public:
  /// The first existing file "path" + extension, trying every extension in each folder before
  /// the next folder; empty when there is none (silently) or the path is refused (with a warning).
  static std::filesystem::path Find(const std::string& path, std::initializer_list<const char*> extensions);

  /// Replaces the search folders (tests) and empties the caches.
  static void SetSearchFolders(std::vector<std::filesystem::path> folders);
  static const std::vector<std::filesystem::path>& SearchFolders();
  /// The game's asset folder (AssetFolder), or none when the game has none.
  static std::vector<std::filesystem::path> DefaultSearchFolders();

  /// A .png picture as RGBA; empty, with a warning naming the path, when missing or unreadable.
  static Picture LoadPicture(const std::string& path);
  /// A .wav sound as 16-bit mono or stereo PCM at the file's rate; null, with a warning naming
  /// the path, when missing or unreadable.
  static std::shared_ptr<const SoundClip> LoadSoundClip(const std::string& path);

  static void ClearCache();
};

}  // namespace platform
