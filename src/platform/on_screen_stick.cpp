/*
 * Turns pointer positions into a deflection and places the handle to match. Drag and PointerUp
 * store the input unsnapped and then move the handle; snapping happens only when Horizontal or
 * Vertical is read.
 */
#include "platform/on_screen_stick.h"

#include <cmath>

namespace platform {

void OnScreenStick::OnStart() {
  handleRange = std::abs(handleRange);
  deadZone = std::abs(deadZone);
  PlaceHandle();
}

void OnScreenStick::Drag(const Vec2& pointer) {
  // Half the background in screen pixels: with size 200 and scale 2 it is 200, so a pointer 100
  // pixels right of the centre gives 0.5.
  const Vec2 half = backgroundSize * 0.5f * layerScale;
  Vec2 input = (pointer - backgroundCentre) / half;
  if (axisRestriction == Axes::HorizontalOnly) input.y = 0;
  if (axisRestriction == Axes::VerticalOnly) input.x = 0;
  const float length = glm::length(input);
  if (length <= deadZone) {
    input = Vec2(0, 0);
  } else if (length > 1) {
    input /= length;
  }
  input_ = input;
  PlaceHandle();
}

void OnScreenStick::PointerUp() {
  input_ = Vec2(0, 0);
  PlaceHandle();
}

void OnScreenStick::PlaceHandle() { handleOffset_ = input_ * (backgroundSize * 0.5f) * handleRange; }

float OnScreenStick::Snap(float component, bool horizontal) const {
  // Also keeps a zero-length input away from the division below.
  if (component == 0) return 0;
  if (axisRestriction != Axes::Both) return component > 0 ? 1.0f : -1.0f;
  // The angle between the input and straight up decides which of the eight directions it is.
  const float angle = std::acos(glm::clamp(input_.y / glm::length(input_), -1.0f, 1.0f)) * math::kRadToDeg;
  // For input (0.3, 0.9) the angle is about 18 degrees, so horizontal reads 0 and vertical 1.
  if (horizontal) return (angle < 22.5f || angle > 157.5f) ? 0.0f : (component > 0 ? 1.0f : -1.0f);
  return (angle > 67.5f && angle < 112.5f) ? 0.0f : (component > 0 ? 1.0f : -1.0f);
}

float OnScreenStick::Horizontal() const { return snapX ? Snap(input_.x, true) : input_.x; }

float OnScreenStick::Vertical() const { return snapY ? Snap(input_.y, false) : input_.y; }

}  // namespace platform
