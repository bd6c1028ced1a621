/*
 * Shows one track's texts and best medal, recolours the background when the screen marks the entry
 * selected, and passes a tap to the callback the screen installed.
 */
#include "screens/track_item.h"

#include <string>

#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "screens/finish_screen.h"
#include "world/circuit_race.h"
#include "world/track.h"

void TrackItem::OnCreate() { ItemIsSelect(false); }

void TrackItem::SetValues(int number, Track& track) {
  countNumber->text = std::to_string(number);
  myTrack = track;
  trackName->text = track.TrackName();
  trackDescription->text = track.TrackDescription();
  if (trackMedal) {
    const Medal best = track.AsRace() ? track.AsRace()->BestMedal() : Medal::None;
    std::string word(MedalWord(best));
    // Expects a first letter from a to z: 'g' - 'a' + 'A' gives 'G'. An empty word has no letter
    // to change.
    if (!word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    trackMedal->text = word;
    trackMedal->color = FinishScreen::MedalColour(best);
  }
}

void TrackItem::ItemIsSelect(bool value) { background->color = value ? selectColor : normalColor; }

void TrackItem::OnClick() {
  if (SelectThisTrack) SelectThisTrack(*this);
}
