#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The envelope of the game's binary files: four bytes that say what the file is, a format
/// version, the payload, and a CRC-32 of everything before it, so that a truncated, damaged or
/// foreign file is told apart from a good one before any of it is decoded.
class VersionedFile {
 public:
  /// The file's bytes for this payload.
  static std::vector<std::uint8_t> Pack(std::string_view magic, std::uint16_t version,
                                        const std::vector<std::uint8_t>& payload);

  struct Unpacked {
    bool ok = false;
    std::uint16_t version = 0;
    /// Into the bytes given to Unpack.
    std::span<const std::uint8_t> payload;
    /// Why it was refused, to follow "<file> ": "is not a ghost file", "is damaged"...
    std::string error;
  };
  /// Checks the envelope: the magic (`what` names the kind in the error), the checksum, and a
  /// version from 1 to `newestVersion`.
  static Unpacked Unpack(std::span<const std::uint8_t> bytes, std::string_view magic, std::string_view what,
                         std::uint16_t newestVersion);

  /// The CRC-32 (the one of zip and PNG) of the bytes.
  static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
};
