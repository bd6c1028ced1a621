#pragma once

#include "platform/component.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace platform {
class OnScreenStick;
}

/// Scales an on-screen stick and its handle with the stick-size setting and keeps the stick as
/// far from its side edge of the screen as from the bottom edge. Sits on the stick's object.
class JoystickSizeController : public platform::Component {
 public:
  /// The stick (scene set-up): its rectangle is the one placed and sized; its handle size is the
  /// handle's rectangle.
  platform::Ref<platform::OnScreenStick> Joystick;
  /// True on the right stick, which is placed from the right edge (scene set-up).
  bool isRight = false;

  /// Listener of the stick-size setting: sizes and distance from the edges become 1 + size times
  /// those the stick had when the controller started.
  void ChangeJoystickSize(float size);

  /// The stick's screen position when the controller started; only y is used.
  const platform::Vec2& NormalPosition() const { return jNormalPosition_; }
  const platform::Vec2& NormalSize() const { return jNormalSize_; }
  const platform::Vec2& NormalHandleSize() const { return hNormalSize_; }

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  platform::Vec2 jNormalPosition_{0, 0};
  platform::Vec2 jNormalSize_{0, 0};
  platform::Vec2 hNormalSize_{0, 0};
};
