#include "screens/flight_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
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

/// Formats into a buffer on the stack: what the display writes costs no allocation.
template <typename... Args>
std::string_view Format(char (&buffer)[kTextRoom], fmt::format_string<Args...> format, Args&&... args) {
  const auto written = fmt::format_to_n(buffer, kTextRoom, format, std::forward<Args>(args)...);
  return {buffer, static_cast<std::size_t>(written.out - buffer)};
}

/// "12.3" of 123 tenths, "-0.4" of -4, between `before` and `after`: written by hand, as it is
/// for most frames of a flight (the speed changes with nearly every one).
std::string_view Tenths(char (&buffer)[kTextRoom], std::string_view before, long tenths, std::string_view after) {
  char* out = buffer;
  char* const end = buffer + kTextRoom;
  const auto put = [&](std::string_view text) {
    const std::size_t room = std::min(text.size(), static_cast<std::size_t>(end - out));
    out = std::copy_n(text.data(), room, out);
  };
  put(before);
  if (tenths < 0) put("-");
  const unsigned long size = static_cast<unsigned long>(tenths < 0 ? -tenths : tenths);
  out = std::to_chars(out, end, size / 10).ptr;
  put(".");
  if (out < end) *out++ = static_cast<char>('0' + size % 10);
  put(after);
  return {buffer, static_cast<std::size_t>(out - buffer)};
}

/// A value in tenths, rounded as "{:.1f}" rounds it: to the nearest, ties to even (the float
/// times ten is exact in a double).
long TenthsOf(float value) { return std::lrint(static_cast<double>(value) * 10); }

/// Sets the label's text when it differs, in place (every text fits the label's buffer).
void SetText(platform::Label& label, std::string_view text) {
  if (label.text != text) label.text.assign(text);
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
  // Every line written anew, right away, not a frame late with the texts of the last flight.
  shown_.reset();
  if (on && Shown()) Show();
}

bool FlightDisplay::PanelShown() const { return panel && panel->Shown(); }

void FlightDisplay::OnFrame() {
  if (panel->ShownSelf()) Show();
}

FlightDisplay::Reading FlightDisplay::Read() const {
  Reading now;
  const platform::RigidBody* body = quad_->Body();
  now.speedTenths = TenthsOf(body ? glm::length(body->Velocity()) : 0.0f);
  const platform::Vec3 position = quad_->Object().Position();
  if (const std::optional<float> ground = physics_->CastOnScenery(position, position - platform::Vec3(0, kGroundSearch, 0))) {
    now.heightTenths = TenthsOf(*ground);
  }
  now.throttlePercent = std::lround(quad_->LastThrottle() * 100);
  if (const CircuitRace* race = race_.Get()) {
    now.gate = race->Counter() + 1;
    now.gates = race->gates.size();
    now.lapHundredths = CircuitRace::Hundredths(static_cast<float>(race->CurrentLapTime()));
  }
  return now;
}

void FlightDisplay::Show() {
  const Reading now = Read();
  const bool all = !shown_;
  if (!all && *shown_ == now) return;
  char text[kTextRoom];
  if (all || now.speedTenths != shown_->speedTenths) SetText(*speed, Tenths(text, "Speed ", now.speedTenths, " m/s"));
  if (all || now.heightTenths != shown_->heightTenths) {
    SetText(*height, now.heightTenths ? Tenths(text, "Height ", *now.heightTenths, " m") : std::string_view("Height --"));
  }
  if (all || now.throttlePercent != shown_->throttlePercent) {
    SetText(*throttle, Format(text, "Throttle {}%", now.throttlePercent));
  }
  if (const CircuitRace* race = race_.Get()) {
    if (all || now.gate != shown_->gate || now.gates != shown_->gates) {
      SetText(*gate, Format(text, "Gate {}/{}", now.gate, now.gates));
    }
    // The race's own timer text, of at most 8 characters: it fits a string's inline buffer.
    if (all || now.lapHundredths != shown_->lapHundredths) {
      SetText(*lap, Format(text, "Lap {}", race->HundredthsToString(now.lapHundredths)));
    }
  }
  shown_ = now;
}
