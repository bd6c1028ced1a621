#pragma once

#include "game/screen_controller.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"

class MyInput;

namespace content {

// One builder per screen of DRONESIM_EVERY_SCREEN: each makes the screen's object under the
// canvas (hidden), its screen component and its widgets, with the widgets' objects named after
// the fields that refer to them. Adding a screen means its line in that list and one builder
// file; game_scene.cpp calls every builder of the list.
#define DRONESIM_SCREEN_BUILDER(field, Name) \
  platform::Ref<platform::SceneObject> Build##Name##Screen(platform::SceneObject& canvas);
DRONESIM_EVERY_SCREEN(DRONESIM_SCREEN_BUILDER)
#undef DRONESIM_SCREEN_BUILDER

/// The two on-screen sticks on the game screen, each with its size controller, handed to the
/// input router. Place the game screen before calling it.
void BuildTouchSticks(platform::SceneObject& gameScreen, MyInput& router);

}  // namespace content
