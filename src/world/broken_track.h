#pragma once

#include <string>

#include "world/track.h"

/// A pilot's track file that cannot be read, listed where it would be so that the pilot sees it
/// and why: its name is the file's, its description the fault (naming the field). It cannot be
/// started.
class BrokenTrack : public Track {
 public:
  /// The file's name and what is wrong with it (scene set-up).
  std::string fileName;
  std::string fault;

  bool IsPlug() const override { return true; }
  const std::string& TrackName() const override;
  const std::string& TrackDescription() const override { return fault; }

 private:
  mutable std::string name_;
};
