#pragma once

#include <string>

#include "platform/scene/event.h"

namespace platform {

/// The process-wide mixer: named levels in decibels and the output groups sources play into.
/// "Master" (0 dB until set) scales every source by 10^(dB / 20); -80 dB is near silence.
/// Main thread only.
class AudioMixer {
 public:
  /// The output a source belongs to. Both play at full level for now.
  enum class Group { Effects, Music };

  static constexpr const char* kMaster = "Master";

  /// Sets a named level in decibels. A value that is not a finite number is refused with a
  /// warning and the old level stays.
  static void SetFloat(const std::string& name, float decibels);
  /// The named level in decibels, or `fallback` when it was never set.
  static float GetFloat(const std::string& name, float fallback = 0);
  /// The Master level as a linear gain.
  static float MasterGain();
  static float GroupGain(Group group);
  static const char* GroupName(Group group);
  /// Raised after a level changes, so playing sources take the new gain at once.
  static Event<>& Changed();
  /// Forgets every level (Master back to 0 dB); for tests.
  static void Reset();
};

}  // namespace platform
