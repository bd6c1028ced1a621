/*
 * Finds pictures and sounds by relative path in a list of search folders, decodes them and keeps
 * the results in memory. A load looks in the cache first, then resolves the path to a file, reads
 * it, and stores the outcome under the path as the caller gave it, without extension. Failures are
 * stored too, so a missing or unreadable file is searched for and logged once, until the cache is
 * cleared. The folder list and both caches are one shared state, created on first use.
 */
#include "platform/io/resources.h"

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/io/asset_folder.h"
#include "platform/core/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Cache {
  std::vector<fs::path> folders = Resources::DefaultSearchFolders();
  std::map<std::string, Picture, std::less<>> pictures;
  std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>> clips;
};

// The first call runs DefaultSearchFolders(), so the asset folder is read at that moment and later
// changes to it are not picked up. DefaultSearchFolders() must not call State() itself, as that
// would re-enter the initialisation of the static.
Cache& State() {
  static Cache cache;
  return cache;
}

// A resource path stays inside the search folders: relative, with no ".." segment.
bool Acceptable(const std::string& path) {
  if (path.empty()) return false;
  const fs::path p(path);
  if (p.is_absolute() || p.has_root_path()) return false;
  // Whole segments are compared: "a/../b" is refused although it would stay inside, while "a..b"
  // passes.
  for (const fs::path& part : p) {
    if (part == "..") return false;
  }
  return true;
}

std::string LookedFor(const std::string& path, std::initializer_list<const char*> extensions) {
  std::string names;
  for (const char* extension : extensions) names += (names.empty() ? "" : ", ") + path + extension;
  std::string folders;
  for (const fs::path& folder : State().folders) folders += (folders.empty() ? "" : ", ") + folder.string();
  return names + " in " + (folders.empty() ? "no folder" : folders);
}

// The file of a resource, or empty with a warning (Find gives the one for a refused path).
fs::path FindOrWarn(const std::string& path, std::initializer_list<const char*> extensions) {
  fs::path file = Resources::Find(path, extensions);
  // Find returns empty both for a refused path and for a missing file; testing the path again
  // keeps a refused one from being logged twice.
  if (file.empty() && Acceptable(path)) {
    Log::Warning("missing resource {} (looked for {})", path, LookedFor(path, extensions));
  }
  return file;
}

Picture ReadPicture(const std::string& path, const fs::path& file) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
  if (!pixels) {
    Log::Warning("cannot read picture {} from {}: {}", path, file.string(), stbi_failure_reason());
    return {};
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  // stb_image was asked for 4 channels, so there are 4 bytes per pixel whatever the file holds: 2
  // x 3 pixels take 24 bytes. The cast comes first so that the product is computed in std::size_t,
  // not int.
  picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return picture;
}

std::shared_ptr<const SoundClip> ReadSoundClip(const std::string& path, const fs::path& file) {
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &data, &length)) {
    Log::Warning("cannot read sound {} from {}: {}", path, file.string(), SDL_GetError());
    return nullptr;
  }
  // The device takes 16-bit mono or stereo; anything else is converted here, at the file's rate.
  const int channels = spec.channels >= 2 ? 2 : 1;
  SDL_AudioCVT convert;
  const int built = SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                      static_cast<Uint8>(channels), spec.freq);
  if (built < 0) {
    Log::Warning("cannot convert sound {} from {}: {}", path, file.string(), SDL_GetError());
    SDL_FreeWAV(data);
    return nullptr;
  }
  // SDL converts in place, so the buffer needs room for the largest intermediate size, len_mult
  // times the input.
  std::vector<Uint8> bytes(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(convert.len_mult, 1)));
  std::memcpy(bytes.data(), data, length);
  SDL_FreeWAV(data);
  std::size_t converted = length;
  // SDL_BuildAudioCVT gives 1 when a conversion is needed and 0 when the data already fits; then
  // the bytes are used as loaded.
  if (built == 1) {
    convert.buf = bytes.data();
    convert.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&convert) < 0) {
      Log::Warning("cannot convert sound {} from {}: {}", path, file.string(), SDL_GetError());
      return nullptr;
    }
    converted = static_cast<std::size_t>(convert.len_cvt);
  }
  // Rounds down to whole frames: 4003 bytes of stereo hold 2001 samples, hence 1000 frames, and
  // the rest is dropped.
  const std::size_t frames = converted / sizeof(std::int16_t) / static_cast<std::size_t>(channels);
  std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  return std::make_shared<const SoundClip>(std::move(samples), channels, spec.freq, path);
}

}  // namespace

fs::path Resources::Find(const std::string& path, std::initializer_list<const char*> extensions) {
  if (!Acceptable(path)) {
    Log::Warning("refused resource path '{}': it must be relative and stay inside the asset folders", path);
    return {};
  }
  // Folder order outranks extension order: a match in an earlier folder wins, whichever extension
  // it has.
  for (const fs::path& folder : State().folders) {
    for (const char* extension : extensions) {
      fs::path file = folder / (path + extension);
      std::error_code error;
      // With the error code, a folder that cannot be examined counts as having no such file
      // instead of throwing.
      if (fs::is_regular_file(file, error)) return file;
    }
  }
  return {};
}

void Resources::SetSearchFolders(std::vector<fs::path> folders) {
  State().folders = std::move(folders);
  // Cached results, failures included, were found through the old folders.
  ClearCache();
}

const std::vector<fs::path>& Resources::SearchFolders() { return State().folders; }

std::vector<fs::path> Resources::DefaultSearchFolders() {
  const fs::path& data = AssetFolder::Current();
  if (data.empty()) return {};
  return {data};
}

Picture Resources::LoadPicture(const std::string& path) {
  auto& pictures = State().pictures;
  if (const auto found = pictures.find(path); found != pictures.end()) return found->second;
  const fs::path file = FindOrWarn(path, {".png"});
  Picture picture = file.empty() ? Picture{} : ReadPicture(path, file);
  pictures.emplace(path, picture);
  return picture;
}

// Callers share one clip per path, and get null when it could not be loaded. Clearing the cache
// drops only its own reference, so a clip still held elsewhere stays valid.
std::shared_ptr<const SoundClip> Resources::LoadSoundClip(const std::string& path) {
  auto& clips = State().clips;
  if (const auto found = clips.find(path); found != clips.end()) return found->second;
  const fs::path file = FindOrWarn(path, {".wav"});
  std::shared_ptr<const SoundClip> clip = file.empty() ? nullptr : ReadSoundClip(path, file);
  clips.emplace(path, clip);
  return clip;
}

void Resources::ClearCache() {
  State().pictures.clear();
  State().clips.clear();
}

}  // namespace platform
