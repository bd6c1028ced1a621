#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

/// Appends little-endian numbers, variable-length integers and texts to a byte buffer: the
/// coding of the game's recorded flights.
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  /// The float's bits, so it reads back exactly.
  void F32(float v);
  void F64(double v);
  /// 7 bits a byte, the high bit set on every byte but the last: small values take one byte.
  void VarU(std::uint64_t v);
  /// Zigzag (0, -1, 1, -2...) then VarU: small values of either sign take one byte.
  void VarS(std::int64_t v);
  /// Its length (VarU), then its bytes.
  void Text(std::string_view text);
  void Append(const std::vector<std::uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};
