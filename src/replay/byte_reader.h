#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

/// Reads what ByteWriter wrote. Reading past the end, or a variable-length integer longer than
/// 64 bits, makes the reader fail: from then on every read gives 0 (or an empty text) and Ok()
/// is false, so a decoder checks once at the end instead of after every value.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  float F32();
  double F64();
  std::uint64_t VarU();
  std::int64_t VarS();
  /// A text of at most `maxLength` bytes; a longer one fails the reader.
  std::string Text(std::size_t maxLength);

  bool Ok() const { return ok_; }
  /// Makes the reader fail (a value the decoder found impossible).
  void Fail() { ok_ = false; }
  std::size_t Remaining() const { return ok_ ? bytes_.size() - at_ : 0; }
  bool AtEnd() const { return Remaining() == 0; }

 private:
  /// True when `n` more bytes are there; fails the reader otherwise.
  bool Have(std::size_t n);

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};
