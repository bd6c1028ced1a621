#pragma once

#include <string>
#include <vector>

namespace platform {

/// Opens web addresses in the player's browser. While recording (headless runs, tests) the
/// addresses are only written down, in the order they were asked for.
class UrlOpener {
 public:
  /// Opens the address, or records it while recording. False when the system could not open it.
  static bool Open(const std::string& address);
  static void SetRecording(bool recording);
  static bool Recording();
  /// The addresses asked for while recording.
  static std::vector<std::string> OpenedAddresses();
  /// Forgets the recorded addresses.
  static void ClearRecorded();
};

}  // namespace platform
