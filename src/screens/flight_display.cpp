#include "screens/flight_display.h"

#include <fmt/format.h>

#include <cmath>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/ui/label.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"

namespace {

/// Room for the longest line, so that writing one never grows a text.
constexpr std::size_t kTextRoom = 32;

/// Formats into a buffer on the stack: what the display writes every frame costs no allocation.
template <typename... Args>
std::string_view Format(char (&buffer)[kTextRoom], fmt::format_string<Args...> format, Args&&... args) {
  const auto written = fmt::format_to_n(buffer, kTextRoom, format, std::forward<Args>(args)...);
  return {buffer, static_cast<std::size_t>(written.out - buffer)};
}

}  // namespace

void FlightDisplay::OnCreate() {
  for (platform::Label* label : {speed.Get(), height.Get(), throttle.Get(), gate.Get(), lap.Get()}) {
    label->text.reserve(kTextRoom);
  }
  PlayerSettings::ChangeFlightDisplay.Join(this, &FlightDisplay::ShowPanel);
}

void FlightDisplay::OnShow() {
  const MainController* main = MainController::Required("the game controller, for the flight display");
  quad_ = main ? main->GetQuadrocopter() : nullptr;
  physics_ = &platform::PhysicsWorld::Of(GetScene());
  // The track cannot change while the game screen is shown: a new game shows it anew.
  race_ = main ? main->CurrentRace() : nullptr;
  gate->Object().SetShown(race_.Get() != nullptr);
  lap->Object().SetShown(race_.Get() != nullptr);
  ShowPanel(PlayerSettings::FlightDisplay());
}

void FlightDisplay::ShowPanel(bool on) {
  panel->SetShown(on);
  // Right away, not a frame late with the texts of the last flight.
  if (on && Shown()) Show();
}

bool FlightDisplay::PanelShown() const { return panel && panel->Shown(); }

void FlightDisplay::OnFrame() {
  if (panel->ShownSelf()) Show();
}

void FlightDisplay::Show() {
  char text[kTextRoom];
  const platform::SceneObject& drone = quad_->Object();
  const platform::RigidBody* body = quad_->Body();
  SetText(*speed, Format(text, "Speed {:.1f} m/s", body ? glm::length(body->Velocity()) : 0.0f));

  const platform::Vec3 position = drone.Position();
  const std::optional<float> ground =
      physics_->CastOnScenery(position, position - platform::Vec3(0, kGroundSearch, 0));
  SetText(*height, ground ? Format(text, "Height {:.1f} m", *ground) : std::string_view("Height --"));

  SetText(*throttle, Format(text, "Throttle {}%", static_cast<int>(std::lround(quad_->LastThrottle() * 100))));

  if (const CircuitRace* race = race_.Get()) {
    SetText(*gate, Format(text, "Gate {}/{}", race->Counter() + 1, race->gates.size()));
    // The race's own timer text, of at most 8 characters: it fits a string's inline buffer.
    SetText(*lap, Format(text, "Lap {}", race->TimerValueToString(static_cast<float>(race->CurrentLapTime()))));
  }
}

void FlightDisplay::SetText(platform::Label& label, std::string_view text) {
  if (label.text != text) label.text.assign(text);
}
