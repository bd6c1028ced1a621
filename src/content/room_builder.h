#pragma once

class ScreenController;
namespace platform {
class SceneObject;
}

namespace content {

/// Puts the multiplayer room session on the hub: the other pilots' drones as a template, and the
/// standings on the game screen and the room's results on the finish screen (both hidden until a
/// room race). Build the screens before calling it.
void BuildRoomSession(platform::SceneObject& hub, ScreenController& screens);

}  // namespace content
