#pragma once

#include <cstdint>
#include <string>

#include "game/i_screen.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/scene/routine.h"

namespace platform {
class Button;
class Image;
class Label;
}  // namespace platform
class FlightDisplay;
class Quadrocopter;

/// The in-flight display: the horizon line, drawn where the horizon is in the first-person view
/// (so it follows the drone's pitch and roll, the camera's tilt and the field of view), the aim mark, the four propellers' health, the track's timer and race texts, the
/// flight-mode, restart and menu buttons, and the gate pointer. When the propellers break it
/// counts down and restarts the game by itself. Flight runs at 1.75 times real speed.
class GameScreen : public BasicScreen {
 public:
  GameScreen() : BasicScreen(1.75f, true, false) {}

  // Scene set-up.
  platform::Ref<platform::Image> HorizontLine;
  /// Hidden while the message line is shown.
  platform::Ref<platform::Image> Aim;
  /// Opens the options screen.
  platform::Ref<platform::Button> menuBtn;
  platform::Ref<platform::Button> restartBtn;
  /// Toggles between ACR and ANG; its caption shows the mode's name.
  platform::Ref<platform::Button> flymodeBtn;
  /// The drone's body drawn with the propellers; never changed.
  platform::Ref<platform::Image> body;
  platform::Ref<platform::Image> propFR, propFL, propBR, propBL;
  platform::Ref<platform::Label> timer;
  platform::Ref<platform::Label> counter;
  /// The message line; hidden unless a message is shown.
  platform::Ref<platform::Label> gameInfo;
  /// The object of the gate pointer, shown only on a circuit race.
  platform::Ref<platform::SceneObject> pointer;
  /// "Transmitter not connected": shown while the transmitter is the source and none is there.
  platform::Ref<platform::Label> transmitterNotice;
  /// The input router's latest controller notice, shown for noticeSeconds of real time.
  platform::Ref<platform::Label> controllerNotice;
  /// Speed, height, throttle, gate and lap; it shows and hides itself with its option.
  platform::Ref<FlightDisplay> flightDisplay;

  /// Alpha of the four propeller images (100/255).
  const float propAlpha = 100 / 255.0f;
  /// Seconds of the automatic restart countdown.
  const std::int32_t timeToAutoRestartSecond = 5;
  /// Real seconds a controller notice stays.
  static constexpr double noticeSeconds = 6;

 protected:
  void OnShow() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  void Restart();
  void SwitchFlyMode();
  void ShowPropHealth(float fr, float fl, float br, float bl);
  void ShowGameInfo(const std::string& info);
  void HideGameInfo();
  void PropsIsDestroyed();
  platform::Routine PropsDestroyed();
  void ShowFlyModeName();
  void ShowTransmitterNotice();
  /// A switch of the controller asked for a restart or a change of flight mode: done as the
  /// buttons do, during a flight on this screen only.
  void SwitchRestart();
  void SwitchFlyModeToggle();
  void PlaceHorizonLine();

  platform::Ref<Quadrocopter> quad;
  // The controller notice shown last (by the time it was given) and since when it shows.
  double noticeGiven_ = -1;
  double noticeShownSince_ = -1e9;
  // The turn the horizon line was last given, in degrees, and the rotation made for it.
  float horizonAngle_ = 0;
  platform::Quat horizonTurn_ = platform::math::Identity();
};
