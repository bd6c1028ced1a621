#pragma once

#include "game/i_screen.h"

/// Asks the player to rate the game; the flight is frozen while it shows.
class RateScreen : public BasicScreen {
 public:
  RateScreen() : BasicScreen(0, false, true) {}
};
