#pragma once

#include "platform/core/math.h"
#include "platform/core/rect.h"
#include "platform/ui/widget.h"

namespace platform {

/// The on-screen joystick control: the element's rectangle is the background, and a handle
/// follows the pointer inside it. Its input vector is the stick's deflection (each component
/// -1..1, length <= 1).
class OnScreenStick : public Widget {
 public:
  enum class Axes { Both, HorizontalOnly, VerticalOnly };

  OnScreenStick() {
    size = {200, 200};
    blocksPointer = true;
  }

  float handleRange = 1;  ///< how far the handle is drawn, in background half-sizes
  float deadZone = 0;     ///< deflections of this length or less count as none
  Axes axisRestriction = Axes::Both;
  bool snapX = false, snapY = false;
  /// The handle's size in layer pixels, before the layer's scale factor.
  Vec2 handleSize{80, 80};

  const Vec2& Input() const { return input_; }
  /// Sets the input vector as it is (tests, and the left stick's reset).
  void SetInput(const Vec2& input) {
    input_ = input;
    PlaceHandle();
  }
  /// The horizontal / vertical reading: the input component, or -1/0/1 when that axis snaps.
  float Horizontal() const { return snapX ? Snap(input_.x, true) : input_.x; }
  float Vertical() const { return snapY ? Snap(input_.y, false) : input_.y; }
  /// Where the handle is drawn relative to the background's centre, in layer pixels (before the
  /// layer's scale factor and the world scale, like `size`).
  const Vec2& HandleOffset() const { return handleOffset_; }
  /// The handle's rectangle on screen, scaled like the background's.
  Rect HandleScreenRect() const;
  /// The background and the handle, which can stand out of it (the left stick's resting knob
  /// sits half below the background): a press anywhere on what is drawn takes the stick.
  bool Covers(Vec2 point) const override { return Widget::Covers(point) || HandleScreenRect().Contains(point); }

  /// Pointer events in screen pixels. A press is handled like a drag to the pressed point.
  virtual void PointerDown(const Vec2& pointer) { Drag(pointer); }
  virtual void Drag(const Vec2& pointer);
  virtual void PointerUp();

  void OnPointerDown(Vec2 pointer) override { PointerDown(pointer); }
  void OnPointerDrag(Vec2 pointer) override { Drag(pointer); }
  void OnPointerUp(Vec2 /*pointer*/) override { PointerUp(); }

 protected:
  void OnStart() override;
  /// A stick hidden under the thumb is let go, as if the thumb had lifted.
  void OnHide() override;
  void PlaceHandle();
  Vec2 input_{0, 0};

 private:
  float Snap(float component, bool horizontal) const;
  Vec2 handleOffset_{0, 0};
};

}  // namespace platform
