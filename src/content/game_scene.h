#pragma once

#include <vector>

#include "platform/scene/object_template.h"

namespace platform {
class Scene;
}
class MainController;

namespace content {

/// Builds the whole game into an empty scene, in the start-up order the game relies on: the
/// hub (game controller first, then the screen manager and the area), the drone and its ghost, the menu
/// camera, the input router with its sticks and the eight screens. Places come as templates.
/// Everything is created together when the build ends; the first frame opens the main menu.
MainController& BuildGameScene(platform::Scene& scene, std::vector<platform::ObjectTemplate> places);

/// Forgets what a destroyed game left in the process-wide holders (routines, the settings'
/// listeners, the transmitter mapping, the flight time, the ghosts read), so that the next game built in this
/// process starts as the first one did. The stores are left as they are.
void ForgetGame();

}  // namespace content
