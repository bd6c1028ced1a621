#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

/// Checks of text that comes from outside (scripts, stored values) before it is quoted as JSON,
/// whose writer accepts nothing but well-formed UTF-8.
namespace utf8 {

/// The byte offset where the text stops being well-formed UTF-8: the first byte that starts no
/// whole character (a stray continuation byte, a lead byte whose sequence is cut short, an
/// overlong form, a surrogate, a code point past U+10FFFF). Nothing when the whole text is.
std::optional<std::size_t> FirstInvalidByte(std::string_view text);

/// The length in bytes of the character starting at `text[at]` (1 for a byte that starts none).
std::size_t CharacterLength(std::string_view text, std::size_t at);

/// The text itself when it has at most `maxCharacters` characters; otherwise its first
/// `maxCharacters` characters (never half of one) followed by "...".
std::string Shortened(std::string_view text, std::size_t maxCharacters);

}  // namespace utf8
}  // namespace app
