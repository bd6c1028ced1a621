/*
 * Turns the state of the running game into one JSON object for a test script or a person to read.
 * Build is the entry point: it looks up the main controller, the input and the scene's components
 * once, then hands them to one helper for each section of the report. Sections such as the race,
 * the editor and the room become null when their subject is absent, so a reader finds the key
 * either way. Keys print in the order they are added, because the json type here is the ordered
 * one. Nothing is kept between calls, so each report is read afresh from the live objects.
 */
#include "app/state_report.h"

#include <fmt/format.h>

#include <cstdlib>

#include "flight/prop_health.h"
#include "net/room/room_session.h"
#include "flight/quadrocopter.h"
#include "content/place_data.h"
#include "editor/editor_view.h"
#include "platform/scene/camera.h"
#include "editor/track_editor.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/controller_profiles.h"
#include "input/my_input.h"
#include "platform/io/game_controllers.h"
#include "net/board/board_client.h"
#include "net/board/board_ghosts.h"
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
#include "screens/finish_screen.h"
#include "settings/flight_settings.h"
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
// Without this overload a double would be narrowed to float on its way into the other one and lose
// digits. With both, callers need not care which width a getter returns.
double Clean(double value) { return value; }

json Array(const platform::Vec2& v) { return json::array({Clean(v.x), Clean(v.y)}); }
json Array(const platform::Vec3& v) { return json::array({Clean(v.x), Clean(v.y), Clean(v.z)}); }
json Array(const platform::Color& c) { return json::array({Clean(c.r), Clean(c.g), Clean(c.b), Clean(c.a)}); }

// The velocities start as null and are overwritten only when the drone has a body. Naming them up
// front also fixes their place in the ordered output, since assigning to an existing key keeps its
// position.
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
  // Body rates are read only together with a body; the other branch writes the key as null, so the
  // set of keys is the same in both cases.
  if (const platform::RigidBody* body = drone->Body()) {
    out["velocity"] = Array(body->Velocity());
    out["angularVelocity"] = Array(body->AngularVelocity());
    out["bodyRates"] = Array(drone->BodyRates());
  } else {
    out["bodyRates"] = nullptr;
  }
  // Only the realistic flight has motor commands to show. Under any other model this null stays,
  // which a reader can tell apart from four motors at zero.
  out["motors"] = nullptr;
  if (const RealisticFlight* realistic = drone->Realistic()) {
    const std::array<float, 4>& m = realistic->MotorCommands();
    out["motors"] = json::array({Clean(m[0]), Clean(m[1]), Clean(m[2]), Clean(m[3])});
  }
  return out;
}

// A missing drone and a drone without prop health give the same null.
json Props(const Quadrocopter* drone) {
  const PropHealth* props = drone ? drone->GetPropHealth() : nullptr;
  if (!props) return nullptr;
  return {{"fr", Clean(props->FR())}, {"fl", Clean(props->FL())}, {"br", Clean(props->BR())}, {"bl", Clean(props->BL())}};
}

json Preferences() {
  // Starting from an explicit object makes an empty store print as {} rather than null.
  json out = json::object();
  // Copies every entry as it stands, so the replacement of the secret has to stay after this loop;
  // done earlier, it would be overwritten by the real value.
  for (const auto& [key, value] : platform::Preferences::Current().Entries()) out[key] = value;
  // The pilot's leaderboard secret is never shown, only that there is one.
  if (out.contains(board::BoardClient::kSecretKey)) out[board::BoardClient::kSecretKey] = "(hidden)";
  return out;
}

// The input may be null: the controllers are still listed with their raw axes, and only the mapped
// values become null.
json ControllersConnected(const MyInput* input) {
  json out = json::array();
  for (const platform::GameControllers::Controller& c : platform::GameControllers::Connected()) {
    json raw = json::array();
    const int axes = platform::GameControllers::AxisCount(c.instance);
    for (int i = 0; i < axes; ++i) raw.push_back(Clean(platform::GameControllers::RawAxis(c.instance, i)));
    Controls mapped;
    // The null test must come first, as it guards the call. The mapped values are reported only
    // when MappedOf returns true; otherwise the fresh Controls would look like sticks really at
    // rest.
    const bool known = input && input->MappedOf(c.instance, mapped);
    out.push_back({
        {"name", c.name},
        {"guid", c.guid},
        {"profile", ControllerProfiles::Find(c.guid, c.name).has_value()},
        {"gamepad", c.gamepad},
        {"read", c.instance == platform::GameControllers::ReadInstance()},
        {"raw", raw},
        {"mapped", known ? json{{"throttle", Clean(mapped.throttle)},
                                {"yaw", Clean(mapped.yaw)},
                                {"pitch", Clean(mapped.pitch)},
                                {"roll", Clean(mapped.roll)}}
                         : json(nullptr)},
    });
  }
  return out;
}

/// The other pilots' ghosts the board gave for the track: who, and whether each flies (where,
/// and at which race timer).
json BoardGhosts(const board::BoardClient::TrackBoard& known, const board::BoardGhosts* flyer) {
  json out = json::array();
  for (const board::BoardClient::BoardGhost& ghost : known.ghosts) {
    const board::BoardGhosts::Slot* flying = nullptr;
    // The null test sits in the loop condition, so without a flyer the loop never runs and every
    // ghost is reported as not flying.
    for (std::size_t i = 0; flyer && i < flyer->Slots().size(); ++i) {
      const board::BoardGhosts::Slot& slot = flyer->Slots()[i];
      // Role and run must both match: a slot may hold a different run of the same role from the
      // one the board lists now, and that must not be shown as this ghost. The slot's run is
      // tested before it is read.
      if (slot.role == ghost.role && slot.run && slot.run->run == ghost.run && board::BoardGhosts::Flying(slot)) {
        flying = &slot;
      }
    }
    // Times are kept in whole hundredths, so 6543 is reported as 65.43. Position and timer are
    // read through the matched slot and are null when there is none.
    out.push_back({{"role", board::BoardClient::RoleName(ghost.role)},
                   {"pilot", ghost.pilot},
                   {"run", ghost.run},
                   {"rank", ghost.rank},
                   {"time", static_cast<double>(ghost.hundredths) / 100.0},
                   {"usable", ghost.ghost != nullptr},
                   {"kept", ghost.kept},
                   {"flying", flying != nullptr},
                   {"position", flying ? Array(flying->model->Position()) : json(nullptr)},
                   {"timer", flying ? json(flying->timer) : json(nullptr)}});
  }
  return out;
}

/// The leaderboard of the selected track, as the game knows it; null while no address is set.
json Board(const CircuitRace* race, const board::BoardGhosts* ghosts) {
  const board::BoardClient* client = board::BoardClient::Current();
  // A missing client yields an empty address and so leaves by the return below; that is what makes
  // the uses of client after it valid without another null test.
  const std::string address = client ? board::BoardClient::Address() : std::string();
  if (address.empty()) return nullptr;
  // With no race there is no track to ask about, so an empty record stands in: the client's own
  // figures are still reported.
  const board::BoardClient::TrackBoard known = race ? client->For(race->TrackInfoSaveName())
                                                     : board::BoardClient::TrackBoard{};
  return json{{"address", address},
              {"pending", client->Pending()},
              {"kept", client->Kept()},
              {"checking", known.checking},
              {"rank", known.rank ? json(*known.rank) : json(nullptr)},
              {"worldBest", known.worldBest ? json(static_cast<double>(*known.worldBest) / 100.0) : json(nullptr)},
              {"leader", known.worldBest ? json(known.leader) : json(nullptr)},
              {"refused", known.refused.empty() ? json(nullptr) : json(known.refused)},
              {"reading", client->Reading()},
              {"ghosts", BoardGhosts(known, ghosts)}};
}

// The last events only: a machine that has flown hundreds of races holds thousands, and the
// state line must stay a line. `analyticsCount` says how many there are in all.
constexpr std::size_t kLastAnalyticsEvents = 20;

json AnalyticsEvents(const std::vector<platform::AnalyticsEvent>& events) {
  json out = json::array();
  // The comparison comes before the subtraction because the sizes are unsigned: with 5 events, 5 -
  // 20 would wrap to a huge index. With 25 events the list starts at index 5 and holds the last
  // 20, oldest first.
  const std::size_t first = events.size() > kLastAnalyticsEvents ? events.size() - kLastAnalyticsEvents : 0;
  for (std::size_t i = first; i < events.size(); ++i) {
    const platform::AnalyticsEvent& event = events[i];
    out.push_back({{"name", event.name}, {"parameter", event.parameter}, {"value", event.value}});
  }
  return out;
}

}  // namespace

// Gives null unless a flight is on and has a race. The gate is reported counting from 1, so a
// counter of 0 prints as gate 1.
json StateReport::Race(const MainController* main) {
  const auto* race = main && main->GameIsOn() ? main->CurrentRace() : nullptr;
  if (!race) return nullptr;
  // The scene may have no ghost component; the ghost key is then false, not null.
  const GhostDrone* ghost = main->GetScene().FindComponent<GhostDrone>();
  return {
      {"laps", race->LapTimes()},
      {"gate", race->Counter() + 1},
      {"gates", race->gates.size()},
      {"ghost", ghost && ghost->Flying()},
  };
}

json StateReport::Editor(const platform::Scene& scene) {
  // Find takes a scene that is not const, hence the cast; the editor is held through a const
  // pointer and only read here.
  const TrackEditor* editor = TrackEditor::Find(const_cast<platform::Scene&>(scene));
  if (!editor || !editor->IsOpen()) return nullptr;
  const content::PlaceData::Track& draft = editor->Draft();
  json gates = json::array();
  for (std::size_t i = 0; i < draft.gates.size(); ++i) {
    const content::PlaceData::Gate& g = draft.gates[i];
    // The order counts from 1, following the gate's index in the draft: the gate at index 0 prints
    // as order 1.
    gates.push_back({{"order", i + 1},
                     {"kind", std::string(content::PlaceData::Find(content::PlaceData::Gate::kKinds, g.kind).word)},
                     {"position", Array(g.pose.position)},
                     {"rotation", Array(g.pose.rotation)}});
  }
  json line = json::array();
  for (const platform::Vec3& p : editor->RacingLine()) line.push_back(Array(p));
  json start = nullptr;
  if (draft.start) start = {{"position", Array(draft.start->position)}, {"rotation", Array(draft.start->rotation)}};
  // Any kind other than Circuit prints as free, so a new track kind would need its own word here.
  // An empty name and a selection of 0 both print as null.
  return {
      {"place", editor->Place()->placeName},
      {"name", editor->Name().empty() ? json(nullptr) : json(editor->Name())},
      {"kind", draft.kind == content::PlaceData::Track::Kind::Circuit ? "race" : "free"},
      {"start", start},
      {"gates", gates},
      {"racingLine", line},
      {"canUndo", editor->CanUndo()},
      {"canRedo", editor->CanRedo()},
      {"undoDepth", editor->UndoDepth()},
      {"selected", editor->Selected() == 0 ? json(nullptr) : json(editor->Selected())},
      {"testFlying", editor->TestFlying()},
      {"camera", EditorCamera(*editor, scene)},
  };
}

namespace {
/// Where the selected gate's handles start, on the screen; null when off it.
json HandlesOrigin(const TrackEditor& editor) {
  const std::optional<TrackEditor::Handles> handles = editor.SelectedHandles();
  const platform::Camera* camera = editor.ViewCamera();
  if (!handles || !camera) return nullptr;
  const platform::Vec3 p = camera->WorldToScreenPoint(handles->origin);
  // The z of the projected point is its depth from the camera. At the near plane or closer, which
  // includes behind the camera, x and y would not mark a place the viewer can see, so null is
  // given.
  if (p.z <= camera->NearClip()) return nullptr;
  // Two bare numbers in braces become a JSON array; the braces make an object only when each
  // element is a pair starting with a string.
  return {p.x, p.y};
}
}  // namespace

json StateReport::EditorCamera(const TrackEditor& editor, const platform::Scene& scene) {
  const platform::Camera* camera = editor.ViewCamera();
  if (!camera) return nullptr;
  const EditorView* view = EditorView::Find(const_cast<platform::Scene&>(scene));
  json handles = json::array();
  // The camera can exist without a view. Then the handles stay an empty array and yaw and pitch
  // are null, while position and bounds are still reported.
  if (view) {
    for (const EditorView::Grip& grip : view->Grips()) handles.push_back({{"name", grip.name}, {"screen", {grip.at.x, grip.at.y}}});
  }
  return {
      {"position", Array(camera->Position())},
      {"yaw", view ? json(view->Yaw()) : json(nullptr)},
      {"pitch", view ? json(view->Pitch()) : json(nullptr)},
      {"boundsLow", Array(editor.BoundsLow())},
      {"boundsHigh", Array(editor.BoundsHigh())},
      {"handles", handles},
      {"handlesOrigin", HandlesOrigin(editor)},
  };
}

json StateReport::MedalWon(const MainController* main) {
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  const FinishScreen* finish = screens && screens->finish ? screens->finish->Get<FinishScreen>() : nullptr;
  // The finish screen can exist without being the current one, so its medal counts only while it
  // is shown and a race is there. A non-null finish implies a non-null main, which is why main is
  // not tested again.
  const bool shown = finish && screens->Current() == screens->finish.Get() && main->CurrentRace();
  const std::string_view word = shown ? MedalWord(finish->ShownMedal()) : std::string_view();
  return word.empty() ? json(nullptr) : json(std::string(word));
}

json StateReport::Osd(const MainController* main) {
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  const GameScreen* game = screens && screens->game ? screens->game->Get<GameScreen>() : nullptr;
  const FlightDisplay* display = game ? game->flightDisplay.Get() : nullptr;
  if (!display || !display->PanelShown()) return nullptr;
  // Gives null for a label that is missing or hidden, so a reader never takes text the pilot
  // cannot see for a live reading.
  auto text = [](const platform::Ref<platform::Label>& label) {
    return label && label->Object().Shown() ? json(label->text) : json(nullptr);
  };
  return {
      {"speed", text(display->speed)}, {"height", text(display->height)}, {"throttle", text(display->throttle)},
      {"gate", text(display->gate)},   {"lap", text(display->lap)},
  };
}

// The type is found by trying casts in turn and the first match wins. A widget class derived from
// one tested here must therefore be tested ahead of it, or it would be reported as its base. A
// class that matches none still gets its name, position, size and rotation.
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
    // Unlike most absent values in the report, a missing picture leaves the key out altogether.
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

json StateReport::Room(const platform::Scene& scene) {
  const RoomSession* session = RoomSession::Of(scene);
  const room::RoomClient* client = session ? session->Client() : nullptr;
  if (!client) return nullptr;
  json out;
  out["address"] = client->Address();
  // Both conditions are needed before the room's state is read below. Until they hold, the report
  // has only the address, the phase "joining" and an empty pilot list; the other keys are absent,
  // not null.
  const bool joined = client->GetStatus() == room::RoomClient::Status::Joined && client->HasRoom();
  if (!joined) {
    out["phase"] = "joining";
    out["pilots"] = json::array();
    return out;
  }
  const room::RoomState& state = client->Room();
  out["phase"] = room::PhaseName(state.phase);
  out["race"] = state.race;
  out["place"] = state.place;
  out["track"] = state.track;
  const room::PilotEntry* me = client->Me();
  out["me"] = me ? json(me->name) : json(nullptr);
  json pilots = json::array();
  for (const room::PilotEntry& p : state.pilots) {
    json pilot;
    pilot["name"] = p.name;
    pilot["state"] = room::PilotStateName(p.state);
    pilot["laps"] = p.laps;
    // Counts from 1, like the gate in the race section, so the two can be compared directly.
    pilot["gate"] = p.gate + 1;
    // A negative time means there is none and prints as null, whereas 0 is a real value and prints
    // as 0. The gap below follows the same rule, but for the place it is 0 that means none.
    pilot["time"] = p.time >= 0 ? json(Clean(p.time)) : json(nullptr);
    pilot["timeText"] = p.time >= 0 ? json(RoomSession::TimeText(p.time)) : json(nullptr);
    pilot["place"] = p.place ? json(p.place) : json(nullptr);
    pilot["gap"] = p.gap >= 0 ? json(Clean(p.gap)) : json(nullptr);
    pilot["ping"] = p.pingMs;
    pilots.push_back(std::move(pilot));
  }
  out["pilots"] = std::move(pilots);
  json drones = json::array();
  // The position is the one the remote drone is drawn at.
  for (const RoomSession::Remote& r : session->Remotes()) {
    drones.push_back({{"name", r.name}, {"position", Array(r.drawn)}});
  }
  out["drones"] = std::move(drones);
  return out;
}

json StateReport::Widgets(const platform::Scene& scene) {
  // Starting from an array makes a scene with no shown widgets print as [] rather than null.
  json out = json::array();
  platform::InterfaceLayer::ForEachShownWidget(scene, [&](platform::Widget& widget) { out.push_back(Describe(widget)); });
  return out;
}

json StateReport::Build(platform::Scene& scene) {
  const MainController* main = MainController::Instance();
  // Each lookup here tolerates the one before it being null, so a report can be built before the
  // main controller exists; the values that depend on it are then null.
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
  // The model of the flight under way; with none, the one the next flight takes.
  const bool flying = main && main->GameIsOn() && drone;
  out["flightModel"] = FlightSettings::ModelKey(flying ? drone->FlightModel() : FlightSettings::FlightModel());
  out["drone"] = Drone(drone);
  out["props"] = Props(drone);
  out["propsActive"] = props ? json(props->PropsIsActive()) : json(nullptr);
  if (input) {
    const Controls& c = input->Current();
    // The first number of each pair is yaw or roll, the second throttle or pitch.
    out["controls"] = json{{"yawThrottle", Array(platform::Vec2(c.yaw, c.throttle))},
                           {"rollPitch", Array(platform::Vec2(c.roll, c.pitch))}};
  } else {
    out["controls"] = nullptr;
  }
  out["controllers"] = ControllersConnected(input);
  out["selectedPlace"] = place ? json(place->placeName) : json(nullptr);
  out["selectedTrack"] = track ? json(track->TrackName()) : json(nullptr);
  out["race"] = Race(main);
  out["medal"] = MedalWon(main);
  out["editor"] = Editor(scene);
  out["osd"] = Osd(main);
  out["prefs"] = Preferences();
  // Held in one local list so that the events shown and their total count come from the same
  // reading.
  const std::vector<platform::AnalyticsEvent> events = platform::Analytics::Events();
  out["analytics"] = AnalyticsEvents(events);
  out["analyticsCount"] = events.size();
  // The race is passed whether or not a flight is on, unlike the race section, so the board can be
  // reported between flights too.
  out["board"] = Board(main ? main->CurrentRace() : nullptr, scene.FindComponent<board::BoardGhosts>());
  out["openedAddresses"] = platform::UrlOpener::OpenedAddresses();
  out["room"] = Room(scene);
  out["widgets"] = Widgets(scene);
  return out;
}

}  // namespace app
