#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"

namespace platform {
class OnScreenStick;
}

/// Scales an on-screen stick and its handle with the stick-size setting and keeps the stick in
/// its bottom corner of the window: its centre as far from its side edge as from the bottom
/// edge, unless the knob at the stick's edge needs more room from one of them to stay clear of it. Distances and sizes are in layer pixels and scale with the screen the stick is drawn on,
/// like every other element; the layout follows every change of the window's size. The size is
/// limited so that the two sticks never overlap and stay on screen. Sits on the stick's object.
class JoystickSizeController : public platform::Component {
 public:
  /// The stick (scene set-up): its rectangle is the one placed and sized; its handle size is the
  /// handle's rectangle.
  platform::Ref<platform::OnScreenStick> Joystick;
  /// True on the right stick, which is placed from the right edge (scene set-up).
  bool isRight = false;
  /// The distance of the stick's centre from the bottom edge and from its side edge at size 0,
  /// in layer pixels (scene set-up).
  float cornerDistance = 160;

  /// The smallest a stick gets, whatever the setting: a quarter of its normal size.
  static constexpr float kSmallestScale = 0.25f;
  /// The least room left between the two sticks, in layer pixels, when the setting would have
  /// them meet.
  static constexpr float kGap = 16;
  /// The least room, in screen pixels, between the knob pushed to its stick's edge and the
  /// screen's edges: a stick too small for its corner distance to give it that sits further in.
  static constexpr float kKnobRoom = 4;

  /// Listener of the stick-size setting: sizes and distances from the edges become 1 + size times
  /// the normal ones, within the limits.
  void ChangeJoystickSize(float size);
  /// The multiple of its normal size the stick is drawn at now: 1 + size, limited.
  float Scale() const { return scale_; }

  const platform::Vec2& NormalSize() const { return jNormalSize_; }
  const platform::Vec2& NormalHandleSize() const { return hNormalSize_; }

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  /// Places and sizes the stick for the setting and the screen as they are now.
  void Layout();
  /// Screen pixels per layer pixel where the stick is drawn: the scale of the screen it is on
  /// (fitted to the window) and the layer's.
  float Unit() const;

  platform::Vec2 jNormalSize_{0, 0};
  platform::Vec2 hNormalSize_{0, 0};
  float size_ = 0;   // the setting last applied
  float scale_ = 1;  // 1 + size_, limited
  // What the layout was made for; a change of either lays the stick out again.
  platform::Vec2 screen_{0, 0};
  float screenScale_ = 0;
};
