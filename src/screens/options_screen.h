#pragma once

#include "game/i_screen.h"

/// Settings, controller choice and calibration. Freezes a game in progress.
class OptionsScreen : public BasicScreen {
 public:
  OptionsScreen() : BasicScreen(1, false, true) {}
  /// 0 while a game is on, else 1 (computed on every read).
  float TimeScale() const override;
};
