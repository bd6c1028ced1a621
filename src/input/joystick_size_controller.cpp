#include "input/joystick_size_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/interface_layer.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/scene/scene_object.h"
#include "settings/player_settings.h"

using platform::Vec2;

void JoystickSizeController::OnStart() {
  jNormalSize_ = Joystick->size;
  hNormalSize_ = Joystick->handleSize;
  PlayerSettings::ChangeJoystickSize.Join(this, &JoystickSizeController::ChangeJoystickSize);
  ChangeJoystickSize(PlayerSettings::JoystickSize());
}

void JoystickSizeController::ChangeJoystickSize(float size) {
  size_ = size;
  Layout();
}

float JoystickSizeController::Unit() const {
  return std::abs(Joystick->Object().WorldScale().x) * platform::InterfaceLayer::ScaleFactor();
}

void JoystickSizeController::OnFrame() {
  // The screens are fitted to the window by a component started before any stick, so its frame
  // update has already run and the scale read here is this frame's.
  if (platform::InterfaceLayer::ScreenSize() != screen_ || Unit() != screenScale_) Layout();
}

void JoystickSizeController::Layout() {
  const Vec2 screen = platform::InterfaceLayer::ScreenSize();
  const float unit = Unit();
  screen_ = screen;
  screenScale_ = unit;

  // Side by side, the two sticks take 2 corner distances and 2 half widths per scale step, and
  // each must stay below the top edge: the largest scale at which both still hold.
  const float across = (2 * cornerDistance + jNormalSize_.x) * unit;
  const float up = (cornerDistance + jNormalSize_.y * 0.5f) * unit;
  const float fits = std::min(across > 0 ? (screen.x - kGap * unit) / across : 1.0f, up > 0 ? screen.y / up : 1.0f);
  const float wanted = std::isfinite(size_) ? 1 + size_ : 1.0f;
  scale_ = std::max(std::min(wanted, fits), kSmallestScale);

  // The knob pushed to the edge of its stick stays whole on the screen, a few pixels clear of its
  // edges, however small the stick: the corner distance alone leaves it less than a pixel of room
  // at the smallest sizes.
  const Vec2 knobReach = (0.5f * jNormalSize_ * Joystick->handleRange + 0.5f * hNormalSize_) * scale_ * unit;
  const float corner = cornerDistance * scale_ * unit;
  const Vec2 distance(std::max(corner, knobReach.x + kKnobRoom), std::max(corner, knobReach.y + kKnobRoom));
  Joystick->SetScreenPosition(Vec2(isRight ? screen.x - distance.x : distance.x, distance.y));
  Joystick->size = jNormalSize_ * scale_;
  Joystick->handleSize = hNormalSize_ * scale_;
  // The handle is drawn from the background's size: place it again for the new one, keeping
  // the stick's input as it is.
  Joystick->SetInput(Joystick->Input());
}
