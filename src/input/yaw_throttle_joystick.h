#pragma once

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
  /// (vertical reading + 1) x 0.5, in 0..1.
  float Throttle() const { return (Vertical() + 1) * 0.5f; }
  void PointerUp() override;

 protected:
  void OnStart() override;
};
