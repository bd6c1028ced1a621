/*
 * Gathers a place's tracks and readies them, and looks up the menu camera's pose.
 */
#include "world/fly_place.h"

#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "world/track.h"

void FlyPlace::ReadTracks() {
  Tracks = Object().GetAllInChildren<Track>();
  // Initialization hides the track, so a later search passes over it until it is shown again.
  for (Track* track : Tracks) track->Initialization();
}

PositionAndRotation FlyPlace::MenuCamPosition() const {
  if (platform::SceneObject* marker = GetScene().Find("mainMenuCamPosition")) {
    return PositionAndRotation(*marker);
  }
  platform::Log::Warning("the scene has no shown object \"mainMenuCamPosition\"");
  return PositionAndRotation(platform::Vec3(0, 0, 0), platform::math::Identity());
}
