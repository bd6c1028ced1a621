/*
 * Packs a list of recorded races into one versioned envelope and unpacks it again. Encode writes
 * the number of races and then the races themselves, and Decode takes them back in the same order,
 * giving up at the first fault without returning a partial list. Read adds the loading from disk
 * under a size limit.
 */
#include "replay/replay_file.h"

#include "platform/io/saved_file.h"
#include "replay/byte_reader.h"
#include "replay/byte_writer.h"
#include "replay/versioned_file.h"

namespace {
constexpr char kMagic[] = "DSRP";
// A 40 s race records to 49 kB: this is a day of racing, and a bigger file is no recording the
// game wrote.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{128} << 20;
}  // namespace

std::vector<std::uint8_t> ReplayFile::Encode() const {
  ByteWriter payload;
  payload.VarU(races.size());
  for (const RaceRecording& race : races) race.Encode(payload);
  return VersionedFile::Pack(kMagic, kVersion, payload.Bytes());
}

std::optional<ReplayFile> ReplayFile::Decode(std::span<const std::uint8_t> bytes, std::string& error) {
  const VersionedFile::Unpacked file = VersionedFile::Unpack(bytes, kMagic, "a replay file", kVersion);
  if (!file.ok) {
    error = file.error;
    return std::nullopt;
  }
  ByteReader in(file.payload);
  const std::uint64_t count = in.VarU();
  // The count comes from the file, so it is held against the bytes left before the loop relies on
  // it: 500 races claimed with 40 bytes remaining is refused here.
  if (!in.Ok() || count > in.Remaining()) {
    error = "does not hold races the game can replay (its count of races is damaged)";
    return std::nullopt;
  }
  ReplayFile replay;
  for (std::uint64_t n = 0; n < count; ++n) {
    std::string why;
    std::optional<RaceRecording> race = RaceRecording::Decode(in, why, file.version);
    // True for version 1, false for 2 and 3; ReplayPlayer::Start passes it on to the scene.
    if (race) race->frozenWorldDropsRemainder = file.version < 2;
    if (!race) {
      error = "does not hold races the game can replay (race " + std::to_string(n + 1) + ": " + why + ")";
      return std::nullopt;
    }
    replay.races.push_back(std::move(*race));
  }
  if (!in.AtEnd()) {
    error = "does not hold races the game can replay (bytes after the last race)";
    return std::nullopt;
  }
  return replay;
}

std::optional<ReplayFile> ReplayFile::Read(const std::filesystem::path& file, std::string& error) {
  std::string why;
  const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(file, kMaxFileBytes, why);
  if (!bytes) {
    // An empty reason is taken to mean a missing file; any other is passed on unchanged.
    error = why.empty() ? "replay file " + file.string() + " does not exist" : why;
    return std::nullopt;
  }
  std::optional<ReplayFile> replay = Decode(*bytes, why);
  if (!replay) error = "replay file " + file.string() + " " + why;
  return replay;
}
