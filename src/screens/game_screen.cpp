#include "screens/game_screen.h"

#include <fmt/format.h>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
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

  const std::string controller = PlayerSettings::InputController();
  if (controller.empty()) {
    screens.SelectInputController();
  } else {
    // Stored again so that everything following the controller type applies it.
    PlayerSettings::SetInputController(controller);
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
  // Pitch and roll only: the heading does not move the line.
  const platform::Vec2 angles = quad->PitchAndRoll();
  platform::SceneObject& line = HorizontLine->Object();
  const float pitch = angles.x > 180 ? angles.x - 360 : angles.x;
  const Vec3 position(0, pitch * kHorizonUnitsPerDegree, 0);
  if (line.LocalPosition() != position) line.SetLocalPosition(position);
  // The turn is made afresh only for another roll, or when something else turned the line.
  if (angles.y != horizonRoll_ || line.LocalRotation() != horizonTurn_) {
    horizonRoll_ = angles.y;
    horizonTurn_ = platform::math::AngleAxis(-angles.y, platform::math::kForward);
    line.SetLocalRotation(horizonTurn_);
  }

  const MainController* main = MainController::Instance();
  if (const Track* track = main ? main->SelectedTrack.Get() : nullptr) {
    SetText(*timer, track->Timer());
    SetText(*counter, track->RaceInfo());
  }
  ShowTransmitterNotice();
}

void GameScreen::ShowTransmitterNotice() {
  const MyInput* input = MyInput::Instance();
  transmitterNotice->Object().SetShown(input && input->TransmitterMissing());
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
