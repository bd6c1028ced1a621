#pragma once

#include <vector>

#include "game/i_screen.h"
#include "platform/scene/object_template.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Label;
}  // namespace platform
class TrackItem;

/// Lists the tracks of the selected place, made anew on every showing with the first one
/// selected; the start button starts the game on the selected track.
class SelectRacingTrackScreen : public BasicScreen {
 public:
  SelectRacingTrackScreen() : BasicScreen(1, false, true) {}

  // Scene set-up.
  /// Starts the game; usable only when the selected track is not a placeholder.
  platform::Ref<platform::Button> GoBtn;
  platform::Ref<platform::Button> BackToSelectLocationsBtn;
  /// The selected track's information text.
  platform::Ref<platform::Label> TrackInfo;
  /// Makes one list item carrying a TrackItem.
  platform::ObjectTemplate TrackItemTemplate;
  /// Parent of the list items.
  platform::Ref<platform::SceneObject> TracksContainer;

  /// The current items, in the place's track order.
  const std::vector<platform::Ref<TrackItem>>& TrackItems() const { return trackItems; }
  const std::vector<platform::Ref<platform::SceneObject>>& ButtonList() const { return buttonList; }
  /// Escape goes back to the location list, as Back does.
  platform::Button* EscapeButton() const override { return BackToSelectLocationsBtn.Get(); }

 protected:
  void OnShow() override;
  void OnStart() override;

 private:
  void CreateTrackButtons();
  void SelectTrack(TrackItem& selectedItem);
  void StartTrack();

  std::vector<platform::Ref<TrackItem>> trackItems;
  std::vector<platform::Ref<platform::SceneObject>> buttonList;
};
