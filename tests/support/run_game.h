#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace testsupport {

/// What the game binary printed (standard output and error) and its exit status.
struct GameRun {
  int status;
  std::string output;
};

/// Runs the built game with these arguments; `environment` goes before it (e.g. "env -u DISPLAY").
inline GameRun RunGame(const std::string& args, const std::string& environment = "") {
  const std::string command = environment + (environment.empty() ? "" : " ") + DRONESIM_BINARY + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace testsupport
