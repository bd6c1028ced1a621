#include "input/joystick_size_controller.h"

#include "platform/interface_layer.h"
#include "platform/on_screen_stick.h"
#include "settings/player_settings.h"

using platform::Vec2;

void JoystickSizeController::OnStart() {
  jNormalPosition_ = Joystick->ScreenPosition();
  jNormalSize_ = Joystick->size;
  hNormalSize_ = Joystick->handleSize;
  PlayerSettings::ChangeJoystickSize.Join(this, &JoystickSizeController::ChangeJoystickSize);
  ChangeJoystickSize(PlayerSettings::JoystickSize());
}

void JoystickSizeController::OnDestroy() {
  PlayerSettings::ChangeJoystickSize.Leave(this, &JoystickSizeController::ChangeJoystickSize);
}

void JoystickSizeController::ChangeJoystickSize(float size) {
  const float k = 1 + size;
  const float y = jNormalPosition_.y * k;
  const float x = isRight ? platform::InterfaceLayer::ScreenSize().x - y : y;
  Joystick->SetScreenPosition(Vec2(x, y));
  Joystick->size = jNormalSize_ * k;
  Joystick->handleSize = hNormalSize_ * k;
  // The handle is drawn from the background's size: place it again for the new one, keeping
  // the stick's input as it is.
  Joystick->SetInput(Joystick->Input());
}
