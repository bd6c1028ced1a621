#pragma once

#include "input/controls.h"
#include "platform/ui/on_screen_stick.h"

/// The left stick: horizontal = yaw, vertical = throttle. The throttle holds where the thumb
/// leaves it; only yaw springs back. Starts at bottom centre (throttle 0).
class YawThrottleJoystick : public platform::OnScreenStick {
 public:
  // Already at the bottom before its start: the stick lives on the game screen, which is first
  // shown (and the stick started) only when a game starts, while the router reads it from the
  // first physics step on.
  YawThrottleJoystick() { SetInput(platform::Vec2(0, -1)); }
  /// Sets the input vector unchanged (no dead zone, restriction or length limit).
  void SetStikPosition(const platform::Vec2& position) { SetInput(position); }
  /// The vertical reading as a throttle, 0..1.
  float Throttle() const { return Controls::ThrottleFromAxis(Vertical()); }
  void PointerUp() override;

 protected:
  void OnStart() override;
};
