/*
 * Walks the line once with a single index and gathers words until the line ends or a comment
 * starts; an opening quote decides which of two loops reads a word. The line is checked as UTF-8
 * before that, and a failure clears the words gathered so far, so the caller gets either words or
 * an error, not both.
 */
#include "app/script_words.h"

#include <fmt/format.h>

#include "app/utf8_text.h"

namespace app {
namespace {

// The '\r' counts as blank because getline leaves it at the end of a line that was written with
// CRLF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

ScriptWords ScriptWords::Split(std::string_view line) {
  ScriptWords result;
  std::size_t i = 0;
  auto fail = [&](std::string message) {
    result.words.clear();
    result.error = std::move(message);
    return result;
  };
  // Words end up in JSON and in messages, which take nothing but UTF-8.
  if (const std::optional<std::size_t> bad = utf8::FirstInvalidByte(line)) {
    return fail(fmt::format("byte 0x{:02X} at column {} is not UTF-8 text", static_cast<unsigned char>(line[*bad]),
                            *bad + 1));
  }
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    // Only a '#' before the first word starts a comment; in `print #1` it belongs to the word.
    if (result.words.empty() && line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      const std::size_t opened = i++;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word += c;
          continue;
        }
        // A backslash at the very end has nothing to escape; `closed` is still false, so this is
        // reported as an unclosed quote.
        if (i == line.size()) break;
        const char escaped = line[i];
        switch (escaped) {
          case '"': word += '"'; break;
          case '\\': word += '\\'; break;
          case 'n': word += '\n'; break;
          default:
            // Takes the whole character after the backslash, which may be several bytes; half of
            // one would make the message invalid UTF-8.
            return fail("unknown escape \\" + std::string(line.substr(i, utf8::CharacterLength(line, i))) +
                        " in a quoted word");
        }
        ++i;
      }
      if (!closed) return fail("a quote opened at column " + std::to_string(opened + 1) + " is not closed");
      // "abc"def would be two words glued together: most likely a forgotten blank.
      if (i < line.size() && !IsBlank(line[i])) {
        return fail("a quoted word must be followed by a blank (column " + std::to_string(i + 1) + ")");
      }
    } else {
      while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] == '"') {
          return fail("a quote inside a word (column " + std::to_string(i + 1) + "): quote the whole word");
        }
        word += line[i++];
      }
    }
    // A pair of quotes with nothing between them arrives here too and counts as an empty word.
    result.words.push_back(std::move(word));
  }
  return result;
}

}  // namespace app
