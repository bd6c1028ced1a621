#pragma once

#include <cstdio>

namespace platform {
class Scene;
}
class MainController;

namespace app {

/// The game without a window: the autopilot flies the first circuit race of the places through
/// the game's own transmitter path, printing each gate, lap and time and then the finish report.
/// Returns the process's exit status (0 once the race is completed).
int RunAutopilotDemo(platform::Scene& scene, MainController& main, std::FILE* out);

}  // namespace app
