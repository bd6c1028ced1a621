/*
 * Turns pointer positions and set values into one limited value. Each way in ends in Take, whose
 * result tells SetValue whether listeners should hear.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool Slider::Take(float value) {
  if (std::isnan(value)) return false;
  // Either order of the ends is a range; std::clamp with them reversed would be undefined.
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  value = std::clamp(value, lo, hi);
  if (value == value_) return false;
  value_ = value;
  return true;
}

void Slider::SetValue(float value) {
  if (Take(value)) onValueChanged.Raise(value_);
}

void Slider::SetValueWithoutNotify(float value) { Take(value); }

float Slider::Fraction() const {
  if (max == min) return 0;
  return std::clamp((value_ - min) / (max - min), 0.0f, 1.0f);
}

void Slider::DragTo(Vec2 pointer) {
  const Rect rect = ScreenRect();
  if (rect.width <= 0) return;
  const float t = std::clamp((pointer.x - rect.x) / rect.width, 0.0f, 1.0f);
  // Reversed ends run the track backwards: with min 10 and max 0, a quarter along gives 10 + 0.25
  // * -10 = 7.5.
  SetValue(min + t * (max - min));
}

}  // namespace platform
