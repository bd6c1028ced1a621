#pragma once

#include <functional>

#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/ui/widget.h"

namespace platform {
class Image;
}
class FlyPlace;

/// One entry of the location list: a place's preview, or the placeholder for places to come
/// when it has no place. Its background shows whether it is selected; a tap on its rectangle
/// tells the screen.
class LocationItem : public platform::Widget {
 public:
  LocationItem() { blocksPointer = true; }

  // Scene set-up (the item template).
  platform::Ref<platform::Image> PreView;
  platform::Ref<platform::Image> Background;

  const platform::Color normalColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
  const platform::Color selectColor{220 / 255.0f, 220 / 255.0f, 220 / 255.0f, 1};

  /// Called when the item is tapped; set by the screen.
  std::function<void()> SelectThisLocation;

  /// The item's place; none for the placeholder.
  FlyPlace* GetFlyPlace() const { return myPlace.Get(); }
  /// Takes the place (null: the placeholder) and loads its preview.
  void SetFlyPlace(FlyPlace* place);
  /// Loads the preview: "PlaceScreen/" + the place's name, or "PlaceScreen/Plug" without one.
  void Initialisation();
  void ItemIsSelect(bool value);

  void OnClick() override;

 protected:
  void OnCreate() override;

 private:
  platform::Ref<FlyPlace> myPlace;
};
