#pragma once

#include "platform/scene/event.h"
#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace platform {

/// A horizontal track whose value runs from `min` at the left edge to `max` at the right.
class Slider : public Widget {
 public:
  Slider() {
    size = {300, 40};
    blocksPointer = true;
  }

  float min = 0;
  float max = 1;
  /// Raised with the new value whenever it changes by a drag or by SetValue.
  Event<float> onValueChanged;

  float Value() const { return value_; }
  /// Limits `value` to the range; when that differs from the shown value it is taken and
  /// reported like a move. A value that is not a number is ignored.
  void SetValue(float value);
  /// The same limits, but nobody hears of it: for showing a value that is already in force (a
  /// stored setting), which is no move of the player's.
  void SetValueWithoutNotify(float value);
  /// Where the value sits along the track, 0 at `min` to 1 at `max` (0 for an empty range).
  float Fraction() const;

  void OnPointerDown(Vec2 pointer) override { DragTo(pointer); }
  void OnPointerDrag(Vec2 pointer) override { DragTo(pointer); }

 private:
  void DragTo(Vec2 pointer);
  /// Limits the value to the range and takes it; false when it is not a number or unchanged.
  bool Take(float value);
  float value_ = 0;
};

}  // namespace platform
