// Script lines as any bytes at all: a line splits into words that, quoted again, split into the
// same words; or it is refused with a short reason and no words.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/script_words.h"
#include "app/utf8_text.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "script words: %s\n", what.c_str());
  std::abort();
}

/// The word as a script writes it in double quotes.
std::string Quote(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const app::ScriptWords split = app::ScriptWords::Split(line);
  if (!split.Ok()) {
    if (!split.words.empty()) Broken("a refused line kept words");
    // The reason goes into a message line: short, and text.
    if (split.error.size() > 200) Broken("a reason of " + std::to_string(split.error.size()) + " bytes");
    if (app::utf8::FirstInvalidByte(split.error)) Broken("a reason that is not UTF-8: " + split.error);
    return 0;
  }
  std::string again;
  for (const std::string& word : split.words) {
    if (app::utf8::FirstInvalidByte(word)) Broken("a word that is not UTF-8");
    again += (again.empty() ? "" : " ") + Quote(word);
  }
  const app::ScriptWords resplit = app::ScriptWords::Split(again);
  if (!resplit.Ok()) Broken("the quoted words are refused: " + resplit.error + " in " + again);
  if (resplit.words != split.words) Broken("the quoted words split differently: " + again);
  return 0;
}
