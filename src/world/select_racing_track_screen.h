#pragma once

#include "game/i_screen.h"

/// Lists the selected place's tracks and starts the game.
class SelectRacingTrackScreen : public BasicScreen {
 public:
  SelectRacingTrackScreen() : BasicScreen(1, false, true) {}
};
