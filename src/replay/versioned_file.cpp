/*
 * Wraps a payload in a magic, a version and a trailing checksum, and checks them in an order that
 * gives the most fitting error. The magic comes first, so a foreign file is not called damaged;
 * the checksum comes before the version, so a corrupted version number is not reported as another
 * version of the game.
 */
#include "replay/versioned_file.h"

#include <array>
#include <cstring>

#include "replay/byte_reader.h"
#include "replay/byte_writer.h"

namespace {

constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kHeaderSize = kMagicSize + 2;
constexpr std::size_t kCrcSize = 4;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Runs one byte value through eight single-bit steps, lowest bit first. For 128, seven shifts
    // leave 1 and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t VersionedFile::Crc32(std::span<const std::uint8_t> bytes) {
  // Starting from all ones makes leading zero bytes count; with no bytes at all the result is 0.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> VersionedFile::Pack(std::string_view magic, std::uint16_t version,
                                              const std::vector<std::uint8_t>& payload) {
  ByteWriter out;
  for (std::size_t i = 0; i < kMagicSize; ++i) out.U8(i < magic.size() ? static_cast<std::uint8_t>(magic[i]) : 0);
  out.U16(version);
  out.Append(payload);
  // The sum is taken before it is appended, so it covers magic, version and payload but not
  // itself.
  out.U32(Crc32(out.Bytes()));
  return out.Take();
}

VersionedFile::Unpacked VersionedFile::Unpack(std::span<const std::uint8_t> bytes, std::string_view magic,
                                              std::string_view what, std::uint16_t newestVersion) {
  Unpacked result;
  const std::string kind(what);
  if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), magic.data(), kMagicSize) != 0) {
    result.error = "is not " + kind;
    return result;
  }
  // An empty payload makes exactly 10 bytes; anything shorter would break the subtraction and the
  // subspans below.
  if (bytes.size() < kHeaderSize + kCrcSize) {
    result.error = "is cut short (" + std::to_string(bytes.size()) + " bytes)";
    return result;
  }
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - kCrcSize);
  ByteReader tail(bytes.last(kCrcSize));
  if (tail.U32() != Crc32(body)) {
    result.error = "is damaged or cut short (its checksum does not match)";
    return result;
  }
  ByteReader header(bytes.subspan(kMagicSize, 2));
  result.version = header.U16();
  if (result.version == 0 || result.version > newestVersion) {
    result.error = "has format version " + std::to_string(result.version) + " (another version of the game made " +
                   "it; this one reads versions 1 to " + std::to_string(newestVersion) + ")";
    return result;
  }
  result.payload = body.subspan(kHeaderSize);
  result.ok = true;
  return result;
}
