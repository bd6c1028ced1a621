#pragma once

#include <atomic>
#include <cstdio>

namespace platform {
class Scene;
}
class MainController;
class ReplayFile;

namespace app {

class DesktopShell;

/// `--replay FILE`: flies the recorded races again through the game's physics, one after
/// another, and prints each one's finish report beside the recorded one. With a shell the frames
/// are drawn in its window at the pace they were recorded, from the first-person camera, with
/// the on-screen sticks showing the recorded controls; the player's input is not read, and each
/// race's last picture stays a moment before the next race. Returns the exit status: 0 when every race flew as recorded, 1
/// when one could not be replayed (no such race in the places) or came out otherwise.
int RunReplay(platform::Scene& scene, MainController& main, const ReplayFile& replay, std::FILE* out,
              DesktopShell* shell = nullptr, const std::atomic<bool>* stop = nullptr);

}  // namespace app
