#pragma once

#include "content/place_data.h"
#include "platform/scene/object_template.h"

namespace platform {
class SceneObject;
}

namespace content {

/// The template that makes the place: a FlyPlace root with the scenery, the menu camera marker
/// "mainMenuCamPosition" and the tracks, each with its start marker and, for a circuit race, its
/// gates (frame, four solid bars tagged "Gate", and a "Hole" trigger filling the opening).
platform::ObjectTemplate PlaceTemplate(PlaceData place);

/// One track's object tree under a place's "Content" object, as the template builds it: for the
/// track editor's drawing of the track being made, and for a track added while the game runs. The
/// caller initialises the track (or destroys the tree).
platform::SceneObject& BuildTrackObject(platform::SceneObject& placeContent, const PlaceData::Track& track);

}  // namespace content
