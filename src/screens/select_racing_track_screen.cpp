/*
 * Rebuilds the track list from the main controller's SelectedPlace at every showing and hands the
 * choice on as SelectedTrack. OnShow drops the old items, CreateTrackButtons makes the new ones,
 * and SelectTrack serves both the automatic first choice and later taps. StartTrack names no track
 * itself, so it relies on SelectTrack having stored one before.
 */
#include "screens/select_racing_track_screen.h"

#include "audio/audio.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/audio/sound_source.h"
#include "screens/track_item.h"
#include "world/fly_place.h"
#include "world/track.h"

void SelectRacingTrackScreen::OnStart() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({GoBtn.Get(), BackToSelectLocationsBtn.Get()});
  GoBtn->onClick.Join(this, &SelectRacingTrackScreen::StartTrack);
  BackToSelectLocationsBtn->onClick.Join(this, [&screens] { screens.SelectLocation(); });
}

void SelectRacingTrackScreen::OnShow() {
  trackItems.clear();
  for (const platform::Ref<platform::SceneObject>& object : buttonList) {
    if (!object) continue;
    // Destroys wait for the end of the frame; hidden now, the old items take no more taps.
    object->SetShown(false);
    GetScene().Destroy(*object);
  }
  buttonList.clear();
  CreateTrackButtons();
  if (!trackItems.empty()) {
    SelectTrack(*trackItems.front());
  } else {
    // An empty list leaves SelectedTrack as it was, so the button is turned off to keep a track
    // chosen earlier from being started from here.
    GoBtn->usable = false;
    TrackInfo->text.clear();
  }
}

void SelectRacingTrackScreen::CreateTrackButtons() {
  const MainController* main = MainController::Required("the game controller, for the track list");
  const FlyPlace* place = main ? main->SelectedPlace.Get() : nullptr;
  if (!place) {
    platform::Log::Error("the track selection was shown with no place selected");
    return;
  }
  for (std::size_t number = 0; number < place->Tracks.size(); ++number) {
    platform::SceneObject& object = GetScene().Instantiate(TrackItemTemplate, *TracksContainer);
    // Listed before the component check, so that an object without a TrackItem is still destroyed
    // at the next showing; buttonList can therefore be longer than trackItems.
    buttonList.emplace_back(object);
    TrackItem* item = object.Get<TrackItem>();
    if (!item) {
      platform::Log::Error("the track item template made \"{}\" without a TrackItem", object.Name());
      continue;
    }
    // The track goes in before the item is listed, because SelectTrack reads it from the item.
    item->SetValues(static_cast<int>(number), *place->Tracks[number]);
    item->SelectThisTrack = [this](TrackItem& tapped) { SelectTrack(tapped); };
    trackItems.emplace_back(item);
  }
}

void SelectRacingTrackScreen::SelectTrack(TrackItem& selectedItem) {
  MainController* hub = MainController::Required("the game controller, for choosing a track");
  if (!hub) return;
  MainController& main = *hub;
  if (Audio* sound = main.sound.Get()) sound->Tap()->Play();
  for (const platform::Ref<TrackItem>& item : trackItems) item->ItemIsSelect(false);
  selectedItem.ItemIsSelect(true);
  Track& track = *selectedItem.MyTrack();
  // A placeholder track is stored and described like any other; only the start button treats it
  // differently.
  GoBtn->usable = !track.IsPlug();
  TrackInfo->text = track.TrackInfo();
  main.SelectedTrack = track;
}

void SelectRacingTrackScreen::StartTrack() {
  if (MainController* main = MainController::Required("the game controller, for starting a track")) main->StartNewGame();
}
