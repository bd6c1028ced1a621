#pragma once

#include "platform/component.h"
#include "platform/math.h"

namespace platform {

/// The on-screen joystick control: a background rectangle with a handle that follows the
/// pointer. Its input vector is the stick's deflection (each component -1..1, length <= 1).
class OnScreenStick : public Component {
 public:
  enum class Axes { Both, HorizontalOnly, VerticalOnly };

  float handleRange = 1;  ///< how far the handle is drawn, in background half-sizes
  float deadZone = 0;     ///< deflections of this length or less count as none
  Axes axisRestriction = Axes::Both;
  bool snapX = false, snapY = false;

  /// The background's centre on screen in pixels (from the bottom left) and its size.
  Vec2 backgroundCentre{0, 0};
  Vec2 backgroundSize{200, 200};
  /// The interface layer's scale factor.
  float layerScale = 1;

  const Vec2& Input() const { return input_; }
  /// Sets the input vector as it is (tests, and the left stick's reset).
  void SetInput(const Vec2& input) {
    input_ = input;
    PlaceHandle();
  }
  /// The horizontal / vertical reading: the input component, or -1/0/1 when that axis snaps.
  float Horizontal() const;
  float Vertical() const;
  /// Where the handle is drawn, relative to the background's centre, in pixels.
  const Vec2& HandleOffset() const { return handleOffset_; }

  /// Pointer events in screen pixels. A press is handled like a drag to the pressed point.
  virtual void PointerDown(const Vec2& pointer) { Drag(pointer); }
  virtual void Drag(const Vec2& pointer);
  virtual void PointerUp();

 protected:
  void OnStart() override;
  void PlaceHandle();
  Vec2 input_{0, 0};

 private:
  float Snap(float component, bool horizontal) const;
  Vec2 handleOffset_{0, 0};
};

}  // namespace platform
