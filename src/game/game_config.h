#pragma once

#include <string>

#include "platform/io/preferences.h"

/// The game's own settings that are not the player's choices: constants of the code, each
/// overridable by a key of the preference store (for a build published elsewhere, or a test).
class GameConfig {
 public:
  /// The game's page in the app store, opened by the rate screen for a good rating. The game
  /// has no page yet, so there is no default: a build published somewhere stores its address.
  static constexpr const char* kStorePageAddressKey = "StorePageAddress";

  /// The stored "StorePageAddress"; empty while none is configured.
  static std::string StorePageAddress() {
    return platform::Preferences::Current().GetString(kStorePageAddressKey, "");
  }
};
