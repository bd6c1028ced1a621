/*
 * Runs two clocks that stand still while the game is off or paused. One counts towards the next
 * controller report and restarts when the controller changes; the other is the current game's
 * flight time, kept in PlayerStats and restarted with each new game.
 */
#include "analytics/fly_time_counter.h"

#include "game/main_controller.h"
#include "platform/io/analytics.h"
#include "platform/core/check.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"

void FlyTimeCounter::OnStart() {
  PlayerSettings::ChangeInputController.Join(this, [this](const std::string&) { flyTimeSec_ = 0; });
  if (MainController* main = MainController::Instance();
      DRONESIM_CHECK(main, "the game controller, for the flight time to start at each new game")) {
    main->NewGameIsStart.Join(this, [] { PlayerStats::SetCurrentFlightTimeSec(0); });
  }
}

void FlyTimeCounter::OnFrame() {
  const MainController* main = MainController::Instance();
  if (!main || !main->GameIsOn() || !(platform::Time::Scale() > 0)) return;
  if (flyTimeSec_ >= 60) {
    Message();
    flyTimeSec_ = 0;
  } else {
    flyTimeSec_ += platform::Time::UnscaledDelta();
  }
  // Runs on the reporting frame too, so the game's flight time does not depend on the minute
  // counter's resets.
  PlayerStats::SetCurrentFlightTimeSec(PlayerStats::CurrentFlightTimeSec() + platform::Time::UnscaledDelta());
}

void FlyTimeCounter::Message() {
  const std::string controller = PlayerSettings::InputController();
  if (!controller.empty()) platform::Analytics::LogEvent("input_controller_" + controller, "controller_id", 0);
}
