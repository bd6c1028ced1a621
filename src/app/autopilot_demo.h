#pragma once

#include <cstdio>
#include <string>

namespace platform {
class Scene;
}
class MainController;

namespace app {

/// The game without a window: the autopilot flies the first circuit race of the places through
/// the game's own transmitter path, printing each gate, lap and time and then the finish report.
/// Returns the process's exit status (0 once the race is completed).
int RunAutopilotDemo(platform::Scene& scene, MainController& main, std::FILE* out);

/// A race's finish text ("Your time:\n00:40:33...") on one line, as the headless runs print it.
std::string OneLine(std::string text);

}  // namespace app
