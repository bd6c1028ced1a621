#include "screens/game_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "platform/scene/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/core/math.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"
#include "world/circuit_race.h"
#include "world/track.h"

using platform::Vec3;

void GameScreen::OnShow() {
  HideGameInfo();
  // Right from the first frame shown, not one frame late.
  ShowTransmitterNotice();
  const MainController* main = MainController::Required("the game controller, for the game screen");
  const bool race = main && main->CurrentRace() != nullptr;
  pointer->SetShown(race);
  ShowFlyModeName();
}

void GameScreen::OnStart() {
  ScreenController& screens = *GetScreenController();
  screens.SetClickSound({restartBtn.Get(), menuBtn.Get(), flymodeBtn.Get()});
  restartBtn->onClick.Join(this, &GameScreen::Restart);
  menuBtn->onClick.Join(this, [&screens] { screens.Options(); });
  flymodeBtn->onClick.Join(this, &GameScreen::SwitchFlyMode);

  if (const MainController* main = MainController::Required("the game controller, for the game screen"))
    quad = main->GetQuadrocopter();
  if (MyInput* input = MyInput::Instance()) {
    input->RestartWanted.Join(this, &GameScreen::SwitchRestart);
    input->FlyModeToggleWanted.Join(this, &GameScreen::SwitchFlyModeToggle);
  }

  const std::string controller = PlayerSettings::InputController();
  if (controller.empty()) {
    screens.SelectInputController();
  } else {
    // Announced again so that everything following the controller type applies it; not stored,
    // so a stored value the game cannot use stays until the player chooses.
    PlayerSettings::ChangeInputController.Raise(controller);
  }

  PropHealth& health = *quad->GetPropHealth();
  health.HealthUpdate.Join(this, &GameScreen::ShowPropHealth);
  health.PropsIsDestroyed.Join(this, &GameScreen::PropsIsDestroyed);
  PlayerSettings::ChangeFlyMode.Join(this, [this](FlyMode mode) {
    if (platform::Label* caption = flymodeBtn->Caption()) caption->text = PlayerSettings::FlyModeName(mode);
  });
}

namespace {
/// Copies the text only when it differs: most frames it is the same, and an equal text needs
/// neither a copy nor a change of what is drawn.
void SetText(platform::Label& label, const std::string& text) {
  if (label.text != text) label.text = text;
}
}  // namespace

void GameScreen::OnFrame() {
  PlaceHorizonLine();

  const MainController* main = MainController::Instance();
  if (const Track* track = main ? main->SelectedTrack.Get() : nullptr) {
    SetText(*timer, track->Timer());
    SetText(*counter, track->RaceInfo());
  }
  ShowTransmitterNotice();
}

void GameScreen::PlaceHorizonLine() {
  const platform::Camera* camera = quad->GetCurrentCamera();
  platform::SceneObject& line = HorizontLine->Object();
  if (!camera || !line.Parent()) return;
  // The horizon is where the view's directions are level. With the world's up as the camera sees
  // it, u, a direction (X, Y, f) through the pixel (X, Y) from the centre (f the focal length in
  // pixels) is level when u.x X + u.y Y + u.z f = 0: a line on the screen, whatever the drone's
  // pitch and roll, the camera's tilt, the field of view and the window's shape.
  const Vec3 up = glm::inverse(camera->Object().Rotation()) * platform::math::kUp;
  const float focal = 0.5f * static_cast<float>(camera->PixelHeight()) /
                      std::tan(0.5f * camera->FieldOfView() * platform::math::kDegToRad);
  const platform::Vec2 normal(up.x, up.y);
  const float across = glm::length(normal);
  platform::Vec2 nearest(0, 0);
  float angle = horizonAngle_;
  if (across > 1e-6f) {
    // The line's point nearest the centre, kept a few screens away when the camera looks almost
    // straight up or down and the horizon runs off towards infinity.
    const float limit = 4.0f * static_cast<float>(camera->PixelWidth() + camera->PixelHeight());
    nearest = normal * std::clamp(-up.z * focal / (across * across), -limit / across, limit / across);
    angle = std::atan2(normal.y, normal.x) * platform::math::kRadToDeg - 90;
  }
  // In the screen's units, which the layout scales to the window.
  const float scale = line.Parent()->WorldScale().y;
  const Vec3 position(nearest.x / scale, nearest.y / scale, 0);
  if (line.LocalPosition() != position) line.SetLocalPosition(position);
  // The turn is made afresh only for another angle, or when something else turned the line.
  if (angle != horizonAngle_ || line.LocalRotation() != horizonTurn_) {
    horizonAngle_ = angle;
    horizonTurn_ = platform::math::AngleAxis(angle, platform::math::kForward);
    line.SetLocalRotation(horizonTurn_);
  }
}

void GameScreen::ShowTransmitterNotice() {
  const MyInput* input = MyInput::Instance();
  transmitterNotice->Object().SetShown(input && input->TransmitterMissing());
  if (!controllerNotice) return;
  // Each notice is shown once for a few seconds from when this screen first has it to show, so
  // one given on the menus (a controller plugged in there, or at start) is seen in the flight.
  const double now = platform::Time::RealTime();
  if (input && !input->ControllerNotice().empty() && input->ControllerNoticeTime() != noticeGiven_) {
    noticeGiven_ = input->ControllerNoticeTime();
    noticeShownSince_ = now;
  }
  const bool recent = input && !input->ControllerNotice().empty() && now - noticeShownSince_ < noticeSeconds;
  if (recent) SetText(*controllerNotice, input->ControllerNotice());
  if (controllerNotice->Object().Shown() != recent) controllerNotice->Object().SetShown(recent);
}

void GameScreen::SwitchRestart() {
  if (Shown() && MainController::Instance()->GameIsOn() && restartBtn->Shown()) restartBtn->OnClick();
}

void GameScreen::SwitchFlyModeToggle() {
  if (Shown() && MainController::Instance()->GameIsOn() && flymodeBtn->Shown()) flymodeBtn->OnClick();
}

void GameScreen::ShowFlyModeName() {
  if (platform::Label* caption = flymodeBtn->Caption()) {
    caption->text = PlayerSettings::FlyModeName(PlayerSettings::CurrentFlyMode());
  }
}

void GameScreen::ShowPropHealth(float fr, float fl, float br, float bl) {
  // White when intact, shading to red with wear, black once broken.
  auto tint = [this](platform::Image& image, float health) {
    image.color = {health > 0 ? 1.0f : 0.0f, health, health, propAlpha};
  };
  tint(*propFR, fr);
  tint(*propFL, fl);
  tint(*propBR, br);
  tint(*propBL, bl);
}

void GameScreen::ShowGameInfo(const std::string& info) {
  Aim->Object().SetShown(false);
  HorizontLine->Object().SetShown(false);
  gameInfo->Object().SetShown(true);
  gameInfo->text = info;
}

void GameScreen::HideGameInfo() {
  Aim->Object().SetShown(true);
  HorizontLine->Object().SetShown(true);
  gameInfo->text.clear();
  gameInfo->Object().SetShown(false);
}

void GameScreen::SwitchFlyMode() {
  switch (PlayerSettings::CurrentFlyMode()) {
    case FlyMode::ACR: PlayerSettings::SetCurrentFlyMode(FlyMode::ANG); break;
    case FlyMode::ANG: PlayerSettings::SetCurrentFlyMode(FlyMode::ACR); break;
    case FlyMode::HRZ: break;
  }
}

void GameScreen::Restart() {
  if (PlayerStats::NeedShowRateScreen()) {
    GetScreenController()->Rate();
    return;
  }
  if (MainController* main = MainController::Required("the game controller, for the restart")) main->StartNewGame();
}

void GameScreen::PropsIsDestroyed() {
  // The countdown belongs to the flight on this screen; a break seen elsewhere restarts nothing.
  if (Shown()) StartRoutine(PropsDestroyed());
}

platform::Routine GameScreen::PropsDestroyed() {
  float remaining = static_cast<float>(timeToAutoRestartSecond + 1);
  while (!quad->GetPropHealth()->PropsIsActive()) {
    ShowGameInfo(fmt::format("Propellers destroyed :(\nRestart after... {0}", static_cast<int>(remaining)));
    // The interface is drawn after the frame's routines: waiting for the next frame, not for the
    // end of this one, is what lets each number be seen (the first one for exactly one frame).
    co_await platform::NextFrame{};
    // Real time, so the countdown does not follow the game's time scale; a frozen game waits.
    if (platform::Time::Scale() != 0) remaining -= platform::Time::UnscaledDelta();
    if (remaining < 1) {
      Restart();
      // The restart changed the screen, which ended this countdown.
      if (!Shown()) co_return;
    }
  }
}
