#pragma once

#include <string>
#include <vector>

#include "game/position_and_rotation.h"
#include "platform/scene/component.h"

class Track;

/// The root of a place (a location): its name and its tracks.
class FlyPlace : public platform::Component {
 public:
  explicit FlyPlace(std::string name = {}) : placeName(std::move(name)) {}

  std::string placeName;
  /// The place's tracks in object-tree order.
  std::vector<Track*> Tracks;

  /// Collects the shown tracks of the place's tree (depth-first, object before children) and
  /// initialises each.
  void ReadTracks();
  /// The pose of the shown object "mainMenuCamPosition", found over the whole scene.
  PositionAndRotation MenuCamPosition() const;
  const std::string& GetPreviewImageName() const { return placeName; }
};
