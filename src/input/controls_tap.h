#pragma once

#include "input/controls.h"

/// Sees, and may give, the controls the input router hands to the drone every physics step: a
/// recording keeps them, a replay gives the recorded ones in their place.
class ControlsTap {
 public:
  virtual ~ControlsTap() = default;
  /// True while the tap gives the controls itself: the router then reads no stick or transmitter.
  virtual bool GivesControls() const = 0;
  /// Once per step, before the control law: the controls as read (all zero when the tap gives
  /// them); a tap that gives them writes its own.
  virtual void Tap(Controls& controls) = 0;
};
