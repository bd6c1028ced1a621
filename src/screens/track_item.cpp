#include "screens/track_item.h"

#include <string>

#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "world/track.h"

void TrackItem::OnCreate() { ItemIsSelect(false); }

void TrackItem::SetValues(int number, Track& track) {
  countNumber->text = std::to_string(number);
  myTrack = track;
  trackName->text = track.TrackName();
  trackDescription->text = track.TrackDescription();
}

void TrackItem::ItemIsSelect(bool value) { background->color = value ? selectColor : normalColor; }

void TrackItem::OnClick() {
  if (SelectThisTrack) SelectThisTrack(*this);
}
