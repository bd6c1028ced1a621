#pragma once

#include "game/i_screen.h"

/// The in-flight display. Flight runs at 1.75 times real speed while it shows.
class GameScreen : public BasicScreen {
 public:
  GameScreen() : BasicScreen(1.75f, true, false) {}
};
