#pragma once

class ScreenController;
namespace platform {
class Scene;
}

namespace content {

/// Builds "BoardGhosts", the leaderboard's ghosts of other pilots: the leader's in a gold glass and
/// the pilot just ahead's in a pink one (the own ghost is pale blue), each with its name label
/// on the game screen. All hidden until a race flies them. Build the screens before calling it.
void BuildBoardGhosts(platform::Scene& scene, ScreenController& screens);

}  // namespace content
