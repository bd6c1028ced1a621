#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/radio_controller_settings.h"
#include "input/stick_mapping.h"

/// Every controller the player has set up, remembered by its GUID and name, each with its own
/// mapping, ranges and switches, kept together in the preference store ("controllerProfiles", a
/// JSON list). The profile in use is also the one under the mapping's own keys ("throttleAxle"
/// ... "radioGuid"), which is what the game reads at start. Process-wide, main thread only.
class ControllerProfiles {
 public:
  struct Profile {
    std::string guid;
    std::string name;
    RadioControllerSettings::AxisChoice throttle, yaw, pitch, roll;
    AxisRange throttleRange, yawRange, pitchRange, rollRange;
    RadioControllerSettings::Switches switches;
  };

  /// The profiles kept, oldest first. A damaged list reads as empty (with a warning).
  static std::vector<Profile> All();
  /// The profile of this controller: the one with its GUID and name, else one with its GUID.
  static std::optional<Profile> Find(const std::string& guid, const std::string& name);
  /// Keeps the profile, in place of one with the same GUID and name.
  static void Keep(const Profile& profile);
  /// The mapping in use, as a profile.
  static Profile Current();
  /// Makes the profile the mapping in use: in memory, under the mapping's keys (all in one
  /// transaction) and as the controller read.
  static void Use(const Profile& profile);
};
