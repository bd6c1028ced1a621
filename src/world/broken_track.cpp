/*
 * Builds the listed name afresh on each call, following fileName.
 */
#include "world/broken_track.h"

const std::string& BrokenTrack::TrackName() const {
  name_ = "Broken: " + fileName;
  return name_;
}
