#include "app/utf8_text.h"

namespace app::utf8 {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// The length of the well-formed character at `text[at]`, or 0 when none starts there. The
/// second byte's range is narrowed after some lead bytes: that is what refuses the overlong
/// forms, the surrogates and what lies past U+10FFFF.
std::size_t WellFormedLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(at + i))) return 0;
  }
  return length;
}

}  // namespace

std::optional<std::size_t> FirstInvalidByte(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = WellFormedLength(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const std::size_t length = WellFormedLength(text, at);
  return length == 0 ? 1 : length;
}

std::string Shortened(std::string_view text, std::size_t maxCharacters) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < maxCharacters; ++count) end += CharacterLength(text, end);
  if (end >= text.size()) return std::string(text);
  return std::string(text.substr(0, end)) + "...";
}

}  // namespace app::utf8
