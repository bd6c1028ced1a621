#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

/// One line of a driver script split into its words. Words are separated by blanks; a word
/// written in double quotes may hold blanks and the escapes \" \\ and \n. A blank line, or one
/// whose first non-blank character is '#', has no words.
struct ScriptWords {
  std::vector<std::string> words;
  /// Why the line is malformed; empty when it was split.
  std::string error;

  bool Ok() const { return error.empty(); }
  static ScriptWords Split(std::string_view line);
};

}  // namespace app
