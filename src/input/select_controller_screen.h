#pragma once

#include "game/i_screen.h"

/// The controller set-up wizard: touch sticks or transmitter, and the axis calibration.
/// For now only its screen contract; its panels and steps come with the widgets.
class SelectControllerScreen : public BasicScreen, public IControllerSetupScreen {
 public:
  SelectControllerScreen() : BasicScreen(0, false, true) {}
  void SelectInputController() override {}
  void StartAxesCalibration() override {}
};
