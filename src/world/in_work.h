#pragma once

#include "world/track.h"

/// A placeholder in the track list for a track not built yet; it cannot be started.
class InWork : public Track {
 public:
  bool IsPlug() const override { return true; }
  const std::string& TrackName() const override;
  const std::string& TrackDescription() const override;
};
