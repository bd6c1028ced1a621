/*
 * Breaks each value into bytes, low byte first, and passes them through U8 to the end of one
 * buffer, in the order ByteReader takes them back.
 */
#include "replay/byte_writer.h"

#include <bit>

void ByteWriter::U16(std::uint16_t v) {
  U8(static_cast<std::uint8_t>(v));
  U8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::F64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  U32(static_cast<std::uint32_t>(bits));
  U32(static_cast<std::uint32_t>(bits >> 32));
}

void ByteWriter::VarU(std::uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low 8 bits: 300 goes out as 0xAC, then 0x02.
    U8(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  U8(static_cast<std::uint8_t>(v));
}

void ByteWriter::VarS(std::int64_t v) {
  // The shift gives all ones for a negative v, so -2 becomes 3.
  VarU((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

void ByteWriter::Text(std::string_view text) {
  VarU(text.size());
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}
