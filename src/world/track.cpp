/*
 * Gives a track its save keys, its visibility and its start pose. Initialization has to run before
 * the keys are read; it also hides the track and joins it to the new-game event, after which
 * StartThisTrack shows it.
 */
#include "world/track.h"

#include "game/main_controller.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "settings/flight_settings.h"
#include "world/fly_place.h"
#include "world/start_position.h"

MainController* Track::Main() const { return MainController::Instance(); }

void Track::Initialization() {
  const FlyPlace* place = Object().GetInParents<FlyPlace>();
  const std::string placeName = place ? place->placeName : std::string();
  // "Free fly" in place "Park" gives "Park_Free fly", and "Park_Free fly_realistic" for the
  // realistic model. Renaming either one changes the keys, so values stored under the old ones are
  // no longer found.
  trackInfoSaveName_ = placeName + "_" + TrackName();
  realisticSaveName_ = trackInfoSaveName_ + "_realistic";
  HideTrackElements();
  // Dispatched virtually, as the kind overrides it.
  Main()->NewGameIsStart.Join(this, &Track::HideTrackElements);
}

void Track::ShowTrackElements() { Object().SetShown(true); }

void Track::HideTrackElements() { Object().SetShown(false); }

void Track::StartThisTrack() { ShowTrackElements(); }

bool Track::HasStartPosition() const { return Object().GetInChildren<::StartPosition>(true) != nullptr; }

PositionAndRotation Track::StartPosition() const {
  // Found also while the track is hidden: the first game on a track reads it before showing it.
  if (const ::StartPosition* marker = Object().GetInChildren<::StartPosition>(true)) return marker->Position();
  platform::Log::Error("track \"{}\" has no start marker", TrackName());
  return PositionAndRotation(Object());
}

const std::string& Track::TrackInfoSaveName() const {
  // Chosen on each call, so a change of flight model switches keys without initialising again.
  return FlightSettings::ActiveModel() == FlightSettings::Model::Realistic ? realisticSaveName_ : trackInfoSaveName_;
}
