/*
 * Rebuilds numbers and texts from a byte span, low byte first, by moving one shared position
 * forward. Have guards the bytes, directly or through U8 and U32, so one failed read makes the
 * later ones fail too.
 */
#include "replay/byte_reader.h"

#include <bit>

bool ByteReader::Have(std::size_t n) {
  // Subtracting cannot overflow however large n is, as at_ never passes the size.
  if (ok_ && bytes_.size() - at_ >= n) return true;
  ok_ = false;
  return false;
}

std::uint8_t ByteReader::U8() { return Have(1) ? bytes_[at_++] : 0; }

std::uint16_t ByteReader::U16() {
  if (!Have(2)) return 0;
  const auto v = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
  at_ += 2;
  return v;
}

std::uint32_t ByteReader::U32() {
  if (!Have(4)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
  at_ += 4;
  return v;
}

float ByteReader::F32() { return std::bit_cast<float>(U32()); }

double ByteReader::F64() {
  // Separate statements fix the order: low half first.
  const std::uint64_t low = U32();
  const std::uint64_t high = U32();
  return std::bit_cast<double>(low | high << 32);
}

std::uint64_t ByteReader::VarU() {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t byte = U8();
    if (!ok_) return 0;
    // The tenth byte holds the 64th bit only.
    if (shift == 63 && (byte & 0x7e)) break;
    // Bytes 0xAC 0x02 give 44 | 2 << 7 = 300.
    v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return v;
  }
  ok_ = false;
  return 0;
}

std::int64_t ByteReader::VarS() {
  const std::uint64_t z = VarU();
  // Undoes the zigzag: 3 gives 1 ^ -1 = -2, 4 gives 2.
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

std::string ByteReader::Text(std::size_t maxLength) {
  const std::uint64_t length = VarU();
  // After an earlier failure length is 0, and Have(0) still refuses.
  if (length > maxLength || !Have(static_cast<std::size_t>(length))) {
    ok_ = false;
    return {};
  }
  std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<std::size_t>(length));
  at_ += static_cast<std::size_t>(length);
  return text;
}
