/*
 * Checks that the store page address comes from the current preferences on each call, empty until
 * a value is stored.
 */
#include "game/game_config.h"

#include <gtest/gtest.h>

#include "platform/io/preferences.h"

namespace {

class GameConfigTest : public testing::Test {
 protected:
  GameConfigTest() { platform::Preferences::OpenInMemory(); }
  // Later tests get a store without the address.
  ~GameConfigTest() override { platform::Preferences::OpenInMemory(); }
};

TEST_F(GameConfigTest, TheStorePageAddressIsEmptyUntilOneIsConfigured) {
  EXPECT_EQ(GameConfig::StorePageAddress(), "");
  platform::Preferences::Current().SetString("StorePageAddress", "https://games.example.org/dronesim");
  EXPECT_EQ(GameConfig::StorePageAddress(), "https://games.example.org/dronesim");
}

}  // namespace
