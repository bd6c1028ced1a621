/*
 * Shows one place's preview picture and its selected or normal background, and passes a tap on to
 * the callback.
 */
#include "screens/location_item.h"

#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/io/resources.h"
#include "world/fly_place.h"

void LocationItem::OnCreate() { ItemIsSelect(false); }

void LocationItem::SetFlyPlace(FlyPlace* place) {
  myPlace = place;
  Initialisation();
}

void LocationItem::Initialisation() {
  // A place named Park loads "PlaceScreen/Park"; setting another place, or null, loads again and
  // replaces the picture.
  const std::string path = myPlace ? "PlaceScreen/" + myPlace->placeName : std::string("PlaceScreen/Plug");
  PreView->picturePath = path;
  platform::Picture picture = platform::Resources::LoadPicture(path);
  // A missing preview (already reported by the loader) leaves the item without a picture.
  PreView->picture = picture.Empty() ? nullptr : std::make_shared<const platform::Picture>(std::move(picture));
}

void LocationItem::ItemIsSelect(bool value) { Background->color = value ? selectColor : normalColor; }

void LocationItem::OnClick() {
  // Calling an empty std::function throws, so a tap before the callback is set does nothing.
  if (SelectThisLocation) SelectThisLocation();
}
