#pragma once

#include <vector>

#include "game/i_screen.h"
#include "platform/scene/object_template.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Label;
}  // namespace platform
class FlyPlace;
class LocationItem;

/// Lists every place with its preview, then a placeholder for places to come. Selecting a place
/// makes it the selected place; OK goes on to the track selection.
class SelectLocationScreen : public BasicScreen {
 public:
  SelectLocationScreen() : BasicScreen(1, false, true) {}

  // Scene set-up.
  /// Goes on to the track selection; usable only while a real place is selected.
  platform::Ref<platform::Button> OkBtn;
  platform::Ref<platform::Button> BackBtn;
  /// The selected place's name.
  platform::Ref<platform::Label> LocationName;
  /// Parent of the list items.
  platform::Ref<platform::SceneObject> Container;
  /// Makes one list item carrying a LocationItem.
  platform::ObjectTemplate ItemTemplate;

  /// The item objects, in list order (the placeholder last); built once, at the first showing.
  const std::vector<platform::Ref<platform::SceneObject>>& ButtonList() const { return buttonList; }
  const std::vector<platform::Ref<LocationItem>>& Locations() const { return locations; }
  /// Escape goes back to the main menu, as Back does.
  platform::Button* EscapeButton() const override { return BackBtn.Get(); }

 protected:
  void OnStart() override;

 private:
  /// Makes an item for `place` (null: the placeholder) and lists it.
  void AddItem(FlyPlace* place);
  void AddPlug();
  void SelectLocation(LocationItem& location);

  std::vector<platform::Ref<platform::SceneObject>> buttonList;
  std::vector<platform::Ref<LocationItem>> locations;
};
