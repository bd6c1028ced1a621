#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

/// What a headless game printed for a script: its state lines on standard output, its log and
/// the script's errors on standard error.
struct ScriptRun {
  int status;
  std::string out, err;
};

inline std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs the built game headless on `script`, with `data` as its data folder; the script and
/// what the game printed are kept in `work`.
inline ScriptRun RunScript(const std::filesystem::path& work, const std::filesystem::path& data,
                           const std::string& script) {
  const std::filesystem::path scriptFile = work / "test.script";
  std::ofstream(scriptFile) << script;
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal + string.
  std::string command = DRONESIM_BINARY;
  for (const std::string& piece : {std::string(" --headless --data-dir '"), data.string(), std::string("' --script '"),
                                   scriptFile.string(), std::string("' > '"), (work / "out.txt").string(),
                                   std::string("' 2> '"), (work / "err.txt").string(), std::string("'")}) {
    command += piece;
  }
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(work / "out.txt"), ReadWhole(work / "err.txt")};
}

/// The `state` lines of a run, parsed, in order.
inline std::vector<nlohmann::json> StateLines(const ScriptRun& run) {
  std::vector<nlohmann::json> states;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{")) states.push_back(nlohmann::json::parse(line));
  }
  return states;
}

}  // namespace testsupport
