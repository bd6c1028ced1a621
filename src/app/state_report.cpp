#include "app/state_report.h"

#include <fmt/format.h>

#include <cstdlib>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "net/board/board_client.h"
#include "platform/io/analytics.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/ui/slider.h"
#include "platform/scene/time.h"
#include "platform/io/url_opener.h"
#include "replay/ghost_drone.h"
#include "screens/flight_display.h"
#include "screens/game_screen.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/track.h"

using json = nlohmann::ordered_json;

namespace app {
namespace {

// A float widened to double prints as 0.30000001192092896; going through its shortest text
// keeps the report as readable as the value was written.
double Clean(float value) { return std::strtod(fmt::format("{}", value).c_str(), nullptr); }
double Clean(double value) { return value; }

json Array(const platform::Vec2& v) { return json::array({Clean(v.x), Clean(v.y)}); }
json Array(const platform::Vec3& v) { return json::array({Clean(v.x), Clean(v.y), Clean(v.z)}); }
json Array(const platform::Color& c) { return json::array({Clean(c.r), Clean(c.g), Clean(c.b), Clean(c.a)}); }

json Drone(const Quadrocopter* drone) {
  if (!drone) return nullptr;
  const platform::SceneObject& object = drone->Object();
  json out = {
      {"position", Array(object.Position())},
      {"localPosition", Array(object.LocalPosition())},
      {"eulerAngles", Array(object.EulerAngles())},
      {"velocity", nullptr},
      {"angularVelocity", nullptr},
  };
  if (const platform::RigidBody* body = drone->Body()) {
    out["velocity"] = Array(body->Velocity());
    out["angularVelocity"] = Array(body->AngularVelocity());
  }
  return out;
}

json Props(const Quadrocopter* drone) {
  const PropHealth* props = drone ? drone->GetPropHealth() : nullptr;
  if (!props) return nullptr;
  return {{"fr", Clean(props->FR())}, {"fl", Clean(props->FL())}, {"br", Clean(props->BR())}, {"bl", Clean(props->BL())}};
}

json Preferences() {
  json out = json::object();
  for (const auto& [key, value] : platform::Preferences::Current().Entries()) out[key] = value;
  // The pilot's leaderboard secret is never shown, only that there is one.
  if (out.contains(board::BoardClient::kSecretKey)) out[board::BoardClient::kSecretKey] = "(hidden)";
  return out;
}

/// The leaderboard of the selected track, as the game knows it; null while no address is set.
json Board(const CircuitRace* race) {
  const board::BoardClient* client = board::BoardClient::Current();
  const std::string address = client ? board::BoardClient::Address() : std::string();
  if (address.empty()) return nullptr;
  const board::BoardClient::TrackBoard known = race ? client->For(race->TrackInfoSaveName())
                                                     : board::BoardClient::TrackBoard{};
  return json{{"address", address},
              {"pending", client->Pending()},
              {"kept", client->Kept()},
              {"checking", known.checking},
              {"rank", known.rank ? json(*known.rank) : json(nullptr)},
              {"worldBest", known.worldBest ? json(static_cast<double>(*known.worldBest) / 100.0) : json(nullptr)},
              {"leader", known.worldBest ? json(known.leader) : json(nullptr)},
              {"refused", known.refused.empty() ? json(nullptr) : json(known.refused)}};
}

json AnalyticsEvents() {
  json out = json::array();
  for (const platform::AnalyticsEvent& event : platform::Analytics::Events()) {
    out.push_back({{"name", event.name}, {"parameter", event.parameter}, {"value", event.value}});
  }
  return out;
}

}  // namespace

json StateReport::Race(const MainController* main) {
  const auto* race = main && main->GameIsOn() ? main->CurrentRace() : nullptr;
  if (!race) return nullptr;
  const GhostDrone* ghost = main->GetScene().FindComponent<GhostDrone>();
  return {
      {"laps", race->LapTimes()},
      {"gate", race->Counter() + 1},
      {"gates", race->gates.size()},
      {"ghost", ghost && ghost->Flying()},
  };
}

json StateReport::Osd(const MainController* main) {
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  const GameScreen* game = screens && screens->game ? screens->game->Get<GameScreen>() : nullptr;
  const FlightDisplay* display = game ? game->flightDisplay.Get() : nullptr;
  if (!display || !display->PanelShown()) return nullptr;
  auto text = [](const platform::Ref<platform::Label>& label) {
    return label && label->Object().Shown() ? json(label->text) : json(nullptr);
  };
  return {
      {"speed", text(display->speed)}, {"height", text(display->height)}, {"throttle", text(display->throttle)},
      {"gate", text(display->gate)},   {"lap", text(display->lap)},
  };
}

json StateReport::Describe(const platform::Widget& widget) {
  const platform::SceneObject& object = widget.Object();
  const platform::Rect rect = widget.ScreenRect();
  json out = {{"name", object.Name()}};
  if (const auto* button = dynamic_cast<const platform::Button*>(&widget)) {
    out["type"] = "button";
    const platform::Label* caption = button->Caption();
    out["text"] = caption ? json(caption->text) : json(nullptr);
    out["usable"] = button->usable;
    out["colour"] = Array(button->color);
  } else if (const auto* slider = dynamic_cast<const platform::Slider*>(&widget)) {
    out["type"] = "slider";
    out["value"] = Clean(slider->Value());
    out["min"] = Clean(slider->min);
    out["max"] = Clean(slider->max);
  } else if (const auto* label = dynamic_cast<const platform::Label*>(&widget)) {
    out["type"] = "label";
    out["text"] = label->text;
    out["colour"] = Array(label->color);
  } else if (const auto* image = dynamic_cast<const platform::Image*>(&widget)) {
    out["type"] = "image";
    out["colour"] = Array(image->color);
    if (!image->picturePath.empty()) out["picture"] = image->picturePath;
  } else if (const auto* input = dynamic_cast<const platform::InputField*>(&widget)) {
    out["type"] = "input";
    out["text"] = input->Text();
    out["colour"] = Array(input->color);
  } else if (const auto* stick = dynamic_cast<const platform::OnScreenStick*>(&widget)) {
    out["type"] = "stick";
    out["value"] = Array(stick->Input());
    out["held"] = stick->Held();
  } else {
    out["type"] = "widget";
  }
  out["position"] = Array(widget.ScreenPosition());
  out["size"] = json::array({Clean(rect.width), Clean(rect.height)});
  out["rotation"] = Clean(platform::math::WrapAngle180(object.EulerAngles().z));
  return out;
}

json StateReport::Widgets(const platform::Scene& scene) {
  json out = json::array();
  platform::InterfaceLayer::ForEachShownWidget(scene, [&](platform::Widget& widget) { out.push_back(Describe(widget)); });
  return out;
}

json StateReport::Build(platform::Scene& scene) {
  const MainController* main = MainController::Instance();
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  const platform::SceneObject* screen = screens ? screens->Current() : nullptr;
  const Quadrocopter* drone = main ? main->GetQuadrocopter() : nullptr;
  const PropHealth* props = drone ? drone->GetPropHealth() : nullptr;
  const MyInput* input = MyInput::Instance();
  const FlyPlace* place = main ? main->SelectedPlace.Get() : nullptr;
  const Track* track = main ? main->SelectedTrack.Get() : nullptr;

  json out;
  out["screen"] = screen ? json(screen->Name()) : json(nullptr);
  out["timeScale"] = Clean(platform::Time::Scale());
  out["gameIsOn"] = main ? json(main->GameIsOn()) : json(nullptr);
  out["frame"] = scene.FrameCount();
  out["realTime"] = Clean(platform::Time::RealTime());
  out["drone"] = Drone(drone);
  out["props"] = Props(drone);
  out["propsActive"] = props ? json(props->PropsIsActive()) : json(nullptr);
  if (input) {
    const Controls& c = input->Current();
    out["controls"] = json{{"yawThrottle", Array(platform::Vec2(c.yaw, c.throttle))},
                           {"rollPitch", Array(platform::Vec2(c.roll, c.pitch))}};
  } else {
    out["controls"] = nullptr;
  }
  out["selectedPlace"] = place ? json(place->placeName) : json(nullptr);
  out["selectedTrack"] = track ? json(track->TrackName()) : json(nullptr);
  out["race"] = Race(main);
  out["osd"] = Osd(main);
  out["prefs"] = Preferences();
  out["board"] = Board(main ? main->CurrentRace() : nullptr);
  out["analytics"] = AnalyticsEvents();
  out["openedAddresses"] = platform::UrlOpener::OpenedAddresses();
  out["widgets"] = Widgets(scene);
  return out;
}

}  // namespace app
