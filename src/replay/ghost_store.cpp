#include "replay/ghost_store.h"

#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/io/saved_file.h"
#include "replay/byte_reader.h"
#include "replay/byte_writer.h"
#include "replay/versioned_file.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "DSGH";
// Far beyond any best-time key the game makes.
constexpr std::size_t kMaxKeyLength = 4096;
// A ghost of a 40 s race is 35 kB and grows with the race's length: this is an hour and more
// several times over, and a bigger file is no ghost the game wrote.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{16} << 20;

/// The folder of the ghost files: beside the preference store, while that is a file.
std::optional<fs::path> Folder() {
  platform::Preferences& store = platform::Preferences::Current();
  if (store.IsInMemory()) return std::nullopt;
  return store.File().parent_path() / "ghosts";
}

}  // namespace

std::string GhostStore::FileName(const std::string& trackKey) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : trackKey) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_') {
      name += c;
    } else {
      name += '%';
      name += kHex[b >> 4];
      name += kHex[b & 15];
    }
  }
  // A long or non-Latin name escapes to more than a file system takes: then its start and a
  // hash of it. Names that fit are kept as they always were, so older ghosts are still found.
  return platform::SavedFile::BoundedName(name, ".ghost");
}

std::optional<fs::path> GhostStore::FileFor(const std::string& trackKey) {
  const std::optional<fs::path> folder = Folder();
  if (!folder) return std::nullopt;
  return *folder / FileName(trackKey);
}

std::vector<std::uint8_t> GhostStore::Encode(const std::string& trackKey, const Ghost& ghost) {
  ByteWriter payload;
  payload.Text(trackKey);
  payload.F32(ghost.raceSeconds);
  ghost.path.Encode(payload);
  return VersionedFile::Pack(kMagic, kVersion, payload.Bytes());
}

std::optional<GhostStore::Ghost> GhostStore::Decode(std::span<const std::uint8_t> bytes, const std::string& trackKey,
                                                    std::string& error) {
  const VersionedFile::Unpacked file = VersionedFile::Unpack(bytes, kMagic, "a ghost file", kVersion);
  if (!file.ok) {
    error = file.error;
    return std::nullopt;
  }
  ByteReader in(file.payload);
  const std::string key = in.Text(kMaxKeyLength);
  Ghost ghost;
  ghost.raceSeconds = in.F32();
  std::optional<FlightPath> path = FlightPath::Decode(in);
  // Ok() is needed beside AtEnd(), which is also true for a failed reader. Bytes left over after
  // the path refuse the file as well.
  if (!in.Ok() || !path || !in.AtEnd() || path->Empty()) {
    error = "does not hold a flight path the game can read";
    return std::nullopt;
  }
  // The key inside the file decides, so a file renamed to another race's name is refused.
  if (key != trackKey) {
    error = "is the ghost of \"" + key + "\", not of \"" + trackKey + "\"";
    return std::nullopt;
  }
  ghost.path = std::move(*path);
  return ghost;
}

std::shared_ptr<const GhostStore::Ghost> GhostStore::Load(const std::string& trackKey) {
  const std::optional<fs::path> file = FileFor(trackKey);
  if (!file) return nullptr;
  std::string error;
  const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(*file, kMaxFileBytes, error);
  if (!bytes) {
    if (!error.empty()) platform::Log::Warning("ghost of \"{}\" not shown: {}", trackKey, error);
    return nullptr;
  }
  std::optional<Ghost> ghost = Decode(*bytes, trackKey, error);
  if (!ghost) {
    platform::Log::Warning("ghost file {} {}: it is ignored, and the next best run of the race replaces it",
                           file->string(), error);
    return nullptr;
  }
  return std::make_shared<const Ghost>(std::move(*ghost));
}

void GhostStore::FollowStore() {
  const fs::path folder = Folder().value_or(fs::path());
  // A store in memory counts as the empty path, the value knownFolder_ starts with, so its ghosts
  // stay from call to call.
  if (folder == knownFolder_) return;
  known_.clear();
  knownFolder_ = folder;
}

std::shared_ptr<const GhostStore::Ghost> GhostStore::Find(const std::string& trackKey) {
  FollowStore();
  auto it = known_.find(trackKey);
  // A null result is kept too, so a refused file is read and warned about once, not at every race
  // start.
  if (it == known_.end()) it = known_.emplace(trackKey, Load(trackKey)).first;
  return it->second;
}

void GhostStore::Save(const std::string& trackKey, const Ghost& ghost) {
  FollowStore();
  const std::vector<std::uint8_t> bytes = Encode(trackKey, ghost);
  // Said once a session for each reason: a full disk or a read-only store fails every best run
  // alike, and the same warning after each race tells the player nothing new.
  auto sayOnce = [&trackKey](const std::string& reason) {
    if (saidReasons_.insert(reason).second) {
      platform::Log::Warning("the ghost of \"{}\" is kept for this session only: {}{}", trackKey, reason,
                             " (said once; later ghosts are kept alike)");
    }
  };
  if (const std::optional<fs::path> file = FileFor(trackKey)) {
    std::string error;
    if (!platform::SavedFile::Write(*file, bytes, error)) sayOnce(error);
  } else if (const fs::path& wanted = platform::Preferences::Current().WantedFile(); !wanted.empty()) {
    // The store fell back to memory (read-only, a full disk): its folder is not written either.
    sayOnce(fmt::format("the settings store {} cannot be written, so no ghost file is written beside it", wanted.string()));
  }
  // Kept as the file has it, so that this session's races see the ghost the next ones will.
  std::string error;
  std::optional<Ghost> stored = Decode(bytes, trackKey, error);
  known_[trackKey] = stored ? std::make_shared<const Ghost>(std::move(*stored)) : nullptr;
}

void GhostStore::Forget() {
  known_.clear();
  saidReasons_.clear();
  knownFolder_.clear();
}
