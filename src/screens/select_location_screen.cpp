/*
 * Builds the list of places once, from the main controller's fly places plus one last entry
 * without a place, and keeps one entry highlighted. Taps reach SelectLocation through the callback
 * given to each item, and the same method makes the first choice at start. The choice leaves the
 * screen through the main controller's SelectedPlace, which the track selection reads when it is
 * shown.
 */
#include "screens/select_location_screen.h"

#include "audio/audio.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/audio/sound_source.h"
#include "screens/location_item.h"
#include "world/fly_place.h"

void SelectLocationScreen::OnStart() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({OkBtn.Get(), BackBtn.Get()});
  OkBtn->onClick.Join(this, [&screens] { screens.SelectRacingTrack(); });
  BackBtn->onClick.Join(this, [&screens] { screens.MainMenu(); });

  if (const MainController* main = MainController::Required("the game controller, for the location list"))
    for (FlyPlace* place : main->GetFlyPlaces()) AddItem(place);
  AddPlug();
  // When the controller lists no places, the front item is the placeholder, and selecting it turns
  // OK off.
  if (!locations.empty()) SelectLocation(*locations.front());
}

void SelectLocationScreen::AddItem(FlyPlace* place) {
  platform::SceneObject& object = GetScene().Instantiate(ItemTemplate, *Container);
  LocationItem* item = object.Get<LocationItem>();
  if (!item) {
    platform::Log::Error("the location item template made \"{}\" without a LocationItem", object.Name());
    GetScene().Destroy(object);
    return;
  }
  // Both lists grow only after the component check, so an index means the same entry in each.
  buttonList.emplace_back(object);
  item->SetFlyPlace(place);
  item->SelectThisLocation = [this, item] { SelectLocation(*item); };
  locations.emplace_back(item);
}

void SelectLocationScreen::AddPlug() { AddItem(nullptr); }

void SelectLocationScreen::SelectLocation(LocationItem& location) {
  MainController* hub = MainController::Required("the game controller, for choosing a location");
  if (!hub) return;
  MainController& main = *hub;
  if (Audio* sound = main.sound.Get()) sound->Tap()->Play();
  // Clearing every item first leaves a single highlight without having to remember the previous
  // one.
  for (const platform::Ref<LocationItem>& item : locations) item->ItemIsSelect(false);
  location.ItemIsSelect(true);
  if (FlyPlace* place = location.GetFlyPlace()) {
    main.SelectedPlace = place;
    LocationName->text = place->placeName;
    OkBtn->usable = true;
  } else {
    // The placeholder cannot be confirmed; the place chosen before stays selected.
    LocationName->text = "in work...";
    OkBtn->usable = false;
  }
}
