#include "world/area.h"

#include "platform/scene/scene.h"
#include "world/fly_place.h"

void Area::OnStart() {
  for (const platform::ObjectTemplate& placeTemplate : FlyPlacesPref) {
    platform::SceneObject& copy = GetScene().Instantiate(placeTemplate, Object());
    // Templates are built in the area's own space, so each place sits at the area's pose.
    FlyPlace* place = copy.Get<FlyPlace>();
    if (!place) continue;
    flyPlaces_.push_back(place);
    place->ReadTracks();
  }
}

void Area::LoadFlyPlace() { currentFlyPlace_ = flyPlaces_.empty() ? nullptr : flyPlaces_.front(); }
