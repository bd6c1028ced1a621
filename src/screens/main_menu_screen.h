#pragma once

#include "game/i_screen.h"

/// The first screen: single player, the multiplayer notice and the options.
class MainMenuScreen : public BasicScreen {
 public:
  MainMenuScreen() : BasicScreen(1, false, true) {}
};
