#pragma once

#include <string>
#include <vector>

namespace platform {

/// Hands a web address to the system, which opens it in the browser or the store app.
///
/// Only absolute http and https addresses with a host are handed on; anything else (another
/// scheme, spaces or control characters) is refused with a warning, since the address may come
/// from a setting the player's files can change. In recording mode (headless runs, tests) an
/// accepted address is only noted, never handed on. Main thread only.
class UrlOpener {
 public:
  /// True when the address was accepted and handed on (or noted). The system does not report
  /// whether a browser actually showed it.
  static bool Open(const std::string& address);
  /// Whether the address is one Open would hand on.
  static bool Acceptable(const std::string& address);

  /// From now on, accepted addresses are noted instead of opened (or opened again when false).
  static void SetRecording(bool recording);
  static bool Recording();
  /// The addresses noted in recording mode, oldest first.
  static const std::vector<std::string>& OpenedAddresses();
  static void ClearOpenedAddresses();
};

}  // namespace platform
