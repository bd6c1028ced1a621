#pragma once

#include "world/track.h"

/// Free flight: no goal, only texts.
class FreeFly : public Track {
 public:
  const std::string& TrackName() const override;
  const std::string& TrackDescription() const override;
};
