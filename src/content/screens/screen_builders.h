#pragma once

#include "platform/ref.h"
#include "platform/scene_object.h"

class MyInput;

namespace content {

// One builder per screen: each makes the screen's object under the canvas (hidden), its screen
// component and its widgets, with the widgets' objects named after the fields that refer to them.
// Adding a screen means one builder file and one call in game_scene.cpp.
platform::Ref<platform::SceneObject> BuildMainMenuScreen(platform::SceneObject& canvas);
platform::Ref<platform::SceneObject> BuildSelectLocationScreen(platform::SceneObject& canvas);
platform::Ref<platform::SceneObject> BuildSelectRacingTrackScreen(platform::SceneObject& canvas);
platform::Ref<platform::SceneObject> BuildOptionsScreen(platform::SceneObject& canvas);
/// The game screen also carries the two on-screen sticks, which it hands to the input router.
platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas, MyInput& router);
platform::Ref<platform::SceneObject> BuildSelectControllerScreen(platform::SceneObject& canvas);
platform::Ref<platform::SceneObject> BuildRateScreen(platform::SceneObject& canvas);
platform::Ref<platform::SceneObject> BuildFinishScreen(platform::SceneObject& canvas);

}  // namespace content
