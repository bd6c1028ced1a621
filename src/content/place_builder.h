#pragma once

#include "content/place_data.h"
#include "platform/scene/object_template.h"

namespace content {

/// The template that makes the place: a FlyPlace root with the scenery, the menu camera marker
/// "mainMenuCamPosition" and the tracks, each with its start marker and, for a circuit race, its
/// gates (frame, four solid bars tagged "Gate", and a "Hole" trigger filling the opening).
platform::ObjectTemplate PlaceTemplate(PlaceData place);

}  // namespace content
