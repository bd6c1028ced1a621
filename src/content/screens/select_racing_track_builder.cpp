#include "content/screens/screen_builders.h"
#include "world/select_racing_track_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildSelectRacingTrackScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = canvas.AddChild("selectRacingTrack");
  screen.Add<SelectRacingTrackScreen>();
  screen.SetShown(false);
  return screen;
}

}  // namespace content
