#pragma once

#include "game/i_screen.h"

/// Lists the places and the placeholder for places to come.
class SelectLocationScreen : public BasicScreen {
 public:
  SelectLocationScreen() : BasicScreen(1, false, true) {}
};
