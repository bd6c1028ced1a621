#include "platform/ui/on_screen_stick.h"

#include <cmath>

#include "platform/ui/interface_layer.h"
#include "platform/scene/scene_object.h"

namespace platform {

void OnScreenStick::OnStart() {
  handleRange = std::abs(handleRange);
  deadZone = std::abs(deadZone);
  PlaceHandle();
}

void OnScreenStick::OnHide() {
  const bool wasHeld = Held();
  Widget::OnHide();
  if (wasHeld) PointerUp();
}

void OnScreenStick::Drag(const Vec2& pointer) {
  // The rectangle already carries the layer's scale factor (and the world scale), so a full
  // deflection is always the background's edge as drawn.
  const Rect background = ScreenRect();
  const Vec2 half = background.Size() * 0.5f;
  const Vec2 offset = pointer - background.Centre();
  // A collapsed background has no deflection along that axis rather than an infinite one.
  Vec2 input(half.x > 0 ? offset.x / half.x : 0.0f, half.y > 0 ? offset.y / half.y : 0.0f);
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

void OnScreenStick::PlaceHandle() { handleOffset_ = input_ * (size * 0.5f) * handleRange; }

Rect OnScreenStick::HandleScreenRect() const {
  const Vec3 worldScale = Object().WorldScale();
  const Vec2 scale = InterfaceLayer::ScaleFactor() * Vec2(std::abs(worldScale.x), std::abs(worldScale.y));
  const Vec2 centre = ScreenRect().Centre() + handleOffset_ * scale;
  const Vec2 extent = handleSize * scale;
  return {centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f, extent.x, extent.y};
}

float OnScreenStick::Snap(float component, bool horizontal) const {
  if (component == 0) return 0;
  const float sign = component > 0 ? 1.0f : -1.0f;
  if (axisRestriction != Axes::Both) return sign;
  // The angle between the input and straight up decides which of the eight directions it is.
  const float angle = std::acos(glm::clamp(input_.y / glm::length(input_), -1.0f, 1.0f)) * math::kRadToDeg;
  if (horizontal) return (angle < 22.5f || angle > 157.5f) ? 0.0f : sign;
  return (angle > 67.5f && angle < 112.5f) ? 0.0f : sign;
}

}  // namespace platform
