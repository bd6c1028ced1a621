#pragma once

#include <string>

#include "platform/preferences.h"

/// The game's own settings that are not the player's choices: constants of the code, each
/// overridable by a key of the preference store (for a build published elsewhere, or a test).
class GameConfig {
 public:
  /// The game's page in the app store, opened by the rate screen for a good rating.
  static constexpr const char* kDefaultStorePageAddress = "https://dronesim.example/store";
  static constexpr const char* kStorePageAddressKey = "StorePageAddress";

  /// The stored "StorePageAddress", or the default when none (or an empty one) is stored.
  static std::string StorePageAddress() {
    std::string address = platform::Preferences::Current().GetString(kStorePageAddressKey, "");
    return address.empty() ? kDefaultStorePageAddress : address;
  }
};
