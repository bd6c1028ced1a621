#pragma once

#include <functional>

#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/ui/widget.h"

namespace platform {
class Image;
class Label;
}  // namespace platform
class Track;

/// One entry of the track list: the track's number in the list, its name and description. Its
/// background shows whether it is selected; a tap on its rectangle tells the screen.
class TrackItem : public platform::Widget {
 public:
  TrackItem() { blocksPointer = true; }

  // Scene set-up (the item template).
  platform::Ref<platform::Label> countNumber;
  platform::Ref<platform::Label> trackName;
  platform::Ref<platform::Label> trackDescription;
  platform::Ref<platform::Image> background;
  /// The best medal won on the track, in its colour; empty for none (and for no race).
  platform::Ref<platform::Label> trackMedal;

  const platform::Color normalColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
  const platform::Color selectColor{120 / 255.0f, 120 / 255.0f, 120 / 255.0f, 1};

  /// Called with this item when it is tapped; set by the screen.
  std::function<void(TrackItem&)> SelectThisTrack;

  /// Fills the item: `number` is the track's index in its place's list, from 0.
  void SetValues(int number, Track& track);
  Track* MyTrack() const { return myTrack.Get(); }
  void ItemIsSelect(bool value);

  void OnClick() override;

 protected:
  void OnCreate() override;

 private:
  platform::Ref<Track> myTrack;
};
