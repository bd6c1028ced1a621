/*
 * Takes this pilot's game through a networked race: it joins or hosts a room, follows the room's
 * phases, reports the local drone and draws the other pilots. While a session exists, OnFrame
 * services the hosted server if there is one, then the client, and acts on the room state the
 * client holds. FollowRoom turns phase changes into game starts and screens, ReportRace sends
 * poses, progress and the finish, and DrawRemotes shows the others. They share startedRace_, the
 * number of the room race this pilot last started, where 0 means none since joining. A host also
 * flies as a client of its own server, so both kinds of session take the same path.
 */
#include "net/room/room_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene.h"
#include "platform/ui/label.h"
#include "screens/main_menu_screen.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/gate.h"

using platform::Vec3;
using room::Phase;
using room::PilotState;

namespace {

// Start positions stand this far apart, across the start marker's heading.
constexpr float kSlotSpacing = 1.5f;
// Well under the 100 messages a second that RoomSettings allows a pilot, which leaves room for
// progress and finish messages beside the poses.
constexpr double kPosesPerSecond = 30;
// A name is drawn this far above its drone.
constexpr float kNameHeight = 0.6f;

/// The slots in turn right, left, further right...: 0, +1, -1, +2, -2.
float SlotOffset(std::uint8_t slot) {
  // Slot 3 gives step 2 and is odd, so +3.0; slot 4 also gives step 2 but is even, so -3.0. Slot 0
  // stays on the marker.
  const int step = (slot + 1) / 2;
  return static_cast<float>(slot % 2 == 1 ? step : -step) * kSlotSpacing;
}

}  // namespace

RoomSession* RoomSession::Of(const platform::Scene& scene) { return scene.FindComponent<RoomSession>(true); }

// Minutes, seconds and hundredths: 83.5 becomes "01:23:50". The clamp turns a negative time into
// zero and keeps the minutes to two digits.
std::string RoomSession::TimeText(float seconds) {
  // Truncated from the float as the race timer's text is, so the two read alike.
  const float v = std::clamp(seconds, 0.0f, 5999.99f);
  const int s = static_cast<int>(v);
  const int h = static_cast<int>(std::fmod(v, 1.0f) * 100.0f);
  return fmt::format("{:02}:{:02}:{:02}", s / 60, s % 60, h);
}

void RoomSession::OnStart() {
  platform::SceneObject& root = GetScene().Create("RemoteDrones");
  remoteRoot_ = root;
  MainController& main = *MainController::Instance();
  // A restart of the race in a room (after a crash, or the restart button) starts again from
  // this pilot's own start position, and the others see it jump there.
  main.NewGameIsStart.Join(this, [this] {
    if (!FlyingMyRace()) return;
    ++restart_;
    // The room hears of the restart at once, not only at the next gate.
    passesSent_ = SIZE_MAX;
    // Cleared so that the new attempt can report its own crash and finish.
    crashedSent_ = false;
    finishSent_ = false;
    PlaceAtSlot();
  });
  main.ChangedGameState.Join(this, [this](bool on) {
    if (!on) ClearRemotes();
  });
}

void RoomSession::OnDestroy() {
  if (client_) client_->Leave();
}

// Returns an empty string on success, otherwise the reason to show. Success means only that a
// client was made: whether the room takes the pilot shows later in the client's status, which
// OnFrame watches. The name and address are saved only after the client exists, so input that
// fails here does not replace the last good values.
std::string RoomSession::Join(const std::string& address, const std::string& name) {
  if (client_) return "already in a room: leave it first";
  std::string error;
  const room::RoomAddress parsed = room::ParseRoomAddress(address, error);
  if (!error.empty()) return error;
  client_ = room::RoomClient::Join(parsed, name, error);
  if (!client_) return error;
  platform::Preferences& prefs = platform::Preferences::Current();
  prefs.SetString(kPilotNameKey, name);
  prefs.SetString(kAddressKey, parsed.host);
  prefs.SetInt(kPortKey, parsed.port);
  // Race numbers belong to one room. A number kept from an earlier room could equal the new room's
  // race and make it look already started.
  startedRace_ = 0;
  remembered_ = false;
  lastPhase_ = Phase::Lobby;
  platform::Log::Info("joining the room at {} as {}", parsed.Text(), name);
  return {};
}

// Checks the name, address, port and race before it opens the port, then joins the new room as a
// client. Like Join, it returns an empty string on success and the reason otherwise.
std::string RoomSession::Host(const std::string& address, int port, const std::string& name) {
  if (client_) return "already in a room: leave it first";
  if (!room::ValidName(name)) return "a pilot's name is 1 to 24 letters, not only blanks";
  std::string error;
  if (!room::ValidRoomHost(address, error)) return error;
  if (port < 1 || port > 65535) return "the port must be a number from 1 to 65535";
  MainController& main = *MainController::Instance();
  const FlyPlace* place = main.SelectedPlace.Get();
  const CircuitRace* race = main.CurrentRace();
  if (!place || !race || race->gates.empty()) {
    // The first circuit race of the first place.
    place = nullptr;
    // Both are cleared together so that the place and the race found below belong to each other.
    race = nullptr;
    for (const FlyPlace* p : main.GetFlyPlaces()) {
      for (const Track* t : p->Tracks) {
        const CircuitRace* r = t->AsRace();
        // The loops run to the end without a break, so the test for an empty race is what keeps
        // the first match.
        if (!race && r && !r->gates.empty()) {
          place = p;
          race = r;
        }
      }
    }
  }
  if (!place || !race) return "there is no circuit race to fly";
  room::RoomSettings settings;
  settings.course.place = place->placeName;
  settings.course.track = race->TrackName();
  settings.course.gates = race->gates.size();
  settings.course.laps = CircuitRace::lapsToWin;
  // From the gates as they stand in the scene, less an opening's reach at either end of each leg.
  constexpr double kOpeningReach = 4;
  // Gates 30 apart count as 26; gates closer than the reach count as 0, never as a negative
  // length. Shorter legs make the server's fastest believable lap more lenient.
  auto leg = [&](std::size_t a, std::size_t b) {
    const double d = glm::length(race->gates[a]->Object().Position() - race->gates[b]->Object().Position());
    return std::max(0.0, d - kOpeningReach);
  };
  // The first lap leaves out the leg from the last gate back to gate 0, which later laps include.
  // Four gates with legs of 26 add 78 for the first lap and make a full lap 26 longer.
  for (std::size_t i = 1; i < race->gates.size(); ++i) settings.course.firstLapLength += leg(i - 1, i);
  settings.course.lapLength = settings.course.firstLapLength + leg(race->gates.size() - 1, 0);
  settings.course.topSpeed = room::RoomCourse::TopSpeed();
  // A loopback address keeps the room on this machine. Any other valid address listens on all IPv4
  // interfaces, so the given address itself is not what gets bound.
  const bool local = address == "127.0.0.1" || address == "localhost";
  const room::RoomAddress bind{local ? "127.0.0.1" : "0.0.0.0", static_cast<std::uint16_t>(port)};
  std::unique_ptr<room::EnetLink> link = room::EnetLink::Listen(bind, room::kMaxPilots + 8, error);
  if (!link) return error;
  server_ = std::make_unique<room::RoomServer>(std::move(link), settings,
                                               [](const std::string& line) { platform::Log::Info("room: {}", line); });
  hostedAddress_ = (local ? std::string("127.0.0.1") : std::string("this machine's address")) + ":" + std::to_string(port);
  // Loopback reaches the server with either binding, so the host needs no knowledge of its outside
  // address.
  const std::string joined = Join("127.0.0.1:" + std::to_string(port), name);
  // If the host cannot join, the server goes too, so no room keeps running without its host and a
  // later Host call starts afresh.
  if (!joined.empty()) {
    server_.reset();
    hostedAddress_.clear();
  }
  return joined;
}

void RoomSession::SetReady(bool ready) {
  if (client_) client_->SendReady(ready);
}

// The pilot's own way out: it shows no message and opens no menu. For a host it also ends the
// room, since the server is destroyed here. startedRace_ is left as it is because Join resets it.
void RoomSession::Leave() {
  if (!client_) return;
  client_->Leave();
  client_.reset();
  server_.reset();
  hostedAddress_.clear();
  ClearRemotes();
  if (standings) standings->Object().SetShown(false);
  if (results) results->text.clear();
}

// The reason is taken by value because OnFrame passes the client's own close reason, and the
// client is destroyed here before the text is last used. The client is also gone before the main
// menu opens, so anything that asks FlyingMyRace during that change gets false.
void RoomSession::Closed(std::string reason) {
  platform::Log::Warning("{}", reason);
  client_.reset();
  server_.reset();
  hostedAddress_.clear();
  ClearRemotes();
  if (standings) standings->Object().SetShown(false);
  if (results) results->text.clear();
  MainController& main = *MainController::Instance();
  // The main menu's notice says why, and hides itself after a few seconds.
  main.OpenMainMenu();
  if (main.screenController && main.screenController->mainMenu) {
    if (auto* menu = main.screenController->mainMenu->Get<MainMenuScreen>()) menu->ShowMessage(reason);
  }
}

CircuitRace* RoomSession::Race() const {
  const MainController* main = MainController::Instance();
  return main ? main->CurrentRace() : nullptr;
}

// True while the race this pilot started is still the room's current one, the room is racing and
// the local game is on. The closing Race() test is what lets ReportRace dereference the race
// without a check of its own.
bool RoomSession::FlyingMyRace() const {
  return client_ && startedRace_ != 0 && client_->Room().race == startedRace_ &&
         client_->Room().phase == Phase::Racing && MainController::Instance()->GameIsOn() && Race();
}

void RoomSession::OnFrame() {
  // Out of a room (nearly always) a frame costs nothing here, not even a look at the clock; the
  // first frames of a session connect, before a frame's time is used.
  if (!server_ && !client_) return;
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
  const double dt = std::max(0.0, now - lastFrame_);
  lastFrame_ = now;
  if (server_) server_->Service(now);
  if (!client_) return;
  client_->Service(now);
  // Closed destroys the client, so the frame must end here before anything below uses it.
  if (client_->GetStatus() == room::RoomClient::Status::Closed) {
    Closed(client_->CloseReason());
    return;
  }
  // Until the room has accepted this pilot and sent its state, there is nothing to follow or draw.
  if (client_->GetStatus() != room::RoomClient::Status::Joined || !client_->HasRoom()) return;
  if (!remembered_) RememberRoom();
  FollowRoom();
  if (FlyingMyRace()) ReportRace(now);
  DrawRemotes(now, dt);
  if (standings) {
    const bool show = MainController::Instance()->GameIsOn() && startedRace_ == client_->Room().race;
    if (standings->Object().ShownSelf() != show) standings->Object().SetShown(show);
    if (show) standings->text = TableText(false);
  }
  // The results stay while the room is still on the race this pilot flew and empty themselves once
  // its race number moves on.
  if (results) results->text = startedRace_ == client_->Room().race ? "Room results\n" + TableText(false) : "";
}

// Puts this room at the top of the recent list, one line per room with tabs between address, race
// and date. Runs once per Join, when the room's track and place are first known.
void RoomSession::RememberRoom() {
  remembered_ = true;
  const room::RoomState& room = client_->Room();
  const std::string line = client_->Address() + "\t" + room.track + " at " + room.place + "\t" +
                           platform::LocalClock::ShortDateText(platform::LocalClock::Now());
  platform::Preferences& prefs = platform::Preferences::Current();
  std::istringstream old(prefs.GetString(kRecentKey, ""));
  std::string kept = line, entry;
  std::size_t count = 1;
  // The count starts at 1 for the new line, so the list never exceeds kRecentKept. The tab in the
  // prefix test stops an address from matching a longer one that begins with the same characters.
  while (std::getline(old, entry) && count < kRecentKept) {
    // One line per address: the newest.
    if (entry.empty() || entry.rfind(client_->Address() + "\t", 0) == 0) continue;
    kept += "\n" + entry;
    ++count;
  }
  prefs.SetString(kRecentKey, kept);
}

// Runs every frame, so each screen change is tied to a phase change: the branches compare the
// room's phase with lastPhase_, the phase seen on the previous call. Starting a race depends on
// startedRace_ instead, which makes it happen once per race number.
void RoomSession::FollowRoom() {
  const room::RoomState& room = client_->Room();
  MainController& main = *MainController::Instance();
  const room::PilotEntry* me = client_->Me();
  // The room's race is the selected one, so the track list and the autopilot fly it.
  if (!main.GameIsOn()) {
    for (FlyPlace* place : main.GetFlyPlaces()) {
      if (place->placeName != room.place) continue;
      for (Track* track : place->Tracks) {
        if (track->TrackName() != room.track) continue;
        // Assigned only when different, since this runs on every frame spent outside a game.
        if (main.SelectedPlace.Get() != place) main.SelectedPlace = place;
        if (main.SelectedTrack.Get() != track) main.SelectedTrack = track;
      }
    }
  }
  // False once the room counts on to its next race. That is why the last branch below compares
  // with startedRace_ + 1: after flying race 4, the pilot is brought back when the lobby for race
  // 5 opens.
  const bool mine = me && startedRace_ == room.race;
  if (room.phase == Phase::Racing && me && me->state == PilotState::Flying && startedRace_ != room.race) {
    StartMyRace();
  } else if (room.phase == Phase::Countdown && me && me->state == PilotState::Ready && lastPhase_ != Phase::Countdown) {
    // Only a ready pilot is brought to the room's screen for the countdown; the others stay where
    // they are.
    ShowRoomScreen();
  } else if ((room.phase == Phase::Results || room.phase == Phase::Lobby) && lastPhase_ == Phase::Racing && mine &&
             main.GameIsOn() && me->state != PilotState::Finished) {
    // The race ended before this pilot did: back to the room, where the results are.
    ShowRoomScreen();
  } else if (room.phase == Phase::Lobby && lastPhase_ == Phase::Results && startedRace_ != 0 &&
             startedRace_ + 1 == room.race) {
    // The results were read on the finish screen: the room waits for the next race.
    ShowRoomScreen();
  }
  lastPhase_ = room.phase;
}

void RoomSession::ShowRoomScreen() {
  MainController& main = *MainController::Instance();
  if (main.GameIsOn()) main.OpenMainMenu();
  if (main.screenController) main.screenController->Multiplayer();
}

void RoomSession::StartMyRace() {
  MainController& main = *MainController::Instance();
  CircuitRace* race = Race();
  if (!race || race->TrackName() != client_->Room().track) {
    platform::Log::Error("the room's race {} at {} is not among this game's places: update your game",
                         client_->Room().track, client_->Room().place);
    Leave();
    return;
  }
  // These must be set before StartNewGame, because the NewGameIsStart handler runs inside that
  // call, tests startedRace_ through FlyingMyRace and places the drone by slot_.
  startedRace_ = client_->Room().race;
  slot_ = client_->Me()->slot;
  restart_ = 0;
  passesSent_ = 0;
  crashedSent_ = false;
  finishSent_ = false;
  nextPose_ = 0;
  // StartNewGame raises NewGameIsStart, which puts the drone at this pilot's start position.
  main.StartNewGame();
  // The handler counts the start itself as a restart, so the counter goes back to 0 and the first
  // real restart is 1.
  restart_ = 0;
}

void RoomSession::PlaceAtSlot() {
  MainController& main = *MainController::Instance();
  const Track* track = main.SelectedTrack.Get();
  if (!track || !track->HasStartPosition()) return;
  const PositionAndRotation start = track->StartPosition();
  // The marker's own x axis turned into the world, so the row stands across the heading whichever
  // way the track faces.
  const Vec3 across = start.Rotation() * Vec3(1, 0, 0);
  main.GetQuadrocopter()->GoToPosition({start.Position() + across * SlotOffset(slot_), start.Rotation()});
}

// Call only while FlyingMyRace is true. Poses go out at a steady rate, progress only when
// something changed, and the finish once per attempt.
void RoomSession::ReportRace(double now) {
  CircuitRace& race = *Race();
  Quadrocopter& drone = *MainController::Instance()->GetQuadrocopter();
  if (now >= nextPose_) {
    // The next pose is due one interval after the last due time, not after this frame, so the
    // average rate holds at uneven frame rates. The second term limits catching up: due at 10.0
    // but reached at 11.0, the next is due at about 10.983, which gives one early pose instead of
    // a burst of thirty.
    nextPose_ = std::max(nextPose_ + 1.0 / kPosesPerSecond, now - 0.5 / kPosesPerSecond);
    room::Pose pose;
    pose.restart = restart_;
    pose.stamp = static_cast<float>(now);
    pose.position = drone.Object().Position();
    pose.rotation = drone.Object().Rotation();
    if (const platform::RigidBody* body = drone.Body()) {
      // In the race clock's seconds: the world runs faster than real time in flight.
      pose.velocity = body->Velocity() * 1.75f;
    }
    client_->SendPose(pose);
  }
  const std::size_t passes = race.GateSplits().size();
  // A drone without prop health is reported as not crashed.
  const PropHealth* props = drone.GetPropHealth();
  const bool crashed = props && !props->PropsIsActive();
  std::vector<float> laps;
  for (const double lap : race.LapTimes()) laps.push_back(static_cast<float>(lap));
  // Once the laps are complete the finish replaces progress, and the return keeps further progress
  // from following it.
  if (race.Laps() >= CircuitRace::lapsToWin) {
    if (!finishSent_) {
      finishSent_ = true;
      client_->SendFinish({startedRace_, race.MyTimer(), laps});
    }
    return;
  }
  // After a restart passesSent_ is SIZE_MAX, which no real gate count equals, so progress goes out
  // even with no gate passed.
  if (passes == passesSent_ && crashed == crashedSent_) return;
  passesSent_ = passes;
  crashedSent_ = crashed;
  // The splits are added up to give the time at the last gate passed: 4.0, 3.5 and 3.0 give 10.5.
  double passTime = 0;
  for (const double split : race.GateSplits()) passTime += split;
  client_->SendProgress({startedRace_, restart_, static_cast<std::uint16_t>(passes),
                         static_cast<std::uint8_t>(race.Counter()), crashed, static_cast<float>(passTime), laps});
}

// Keeps remotes_ in step with the client's timelines: entries without a timeline go, new ones get
// a model and a label, and all are then moved to their sampled pose. Outside this pilot's own race
// nothing is kept.
void RoomSession::DrawRemotes(double now, double dt) {
  MainController& main = *MainController::Instance();
  const room::RoomState& room = client_->Room();
  const bool flying = main.GameIsOn() && startedRace_ == room.race && room.phase == Phase::Racing;
  if (!flying) {
    ClearRemotes();
    return;
  }
  auto& timelines = client_->Remotes();
  // Drones of pilots who are no longer flying go.
  std::erase_if(remotes_, [&](Remote& r) {
    // The model and label are destroyed here because the entry about to be erased holds the
    // references to them.
    if (timelines.count(r.id)) return false;
    if (r.model) GetScene().Destroy(*r.model);
    if (r.label) GetScene().Destroy(r.label->Object());
    return true;
  });
  const platform::Camera* camera = main.GetQuadrocopter()->GetCurrentCamera();
  for (auto& entry : timelines) {
    const std::uint8_t id = entry.first;
    room::PoseTimeline& timeline = entry.second;
    auto it = std::find_if(remotes_.begin(), remotes_.end(), [id](const Remote& r) { return r.id == id; });
    if (it == remotes_.end()) {
      // Nothing is recorded for this pilot, so the next frame tries again.
      if (!remoteDroneTemplate || !remoteRoot_) continue;
      Remote made;
      made.id = id;
      for (const room::PilotEntry& p : room.pilots) made.name = p.id == id ? p.name : made.name;
      made.model = remoteDroneTemplate(*remoteRoot_, id);
      if (gameScreen) {
        platform::SceneObject& labelObject = gameScreen->AddChild("RemoteName");
        platform::Label& label = labelObject.Add<platform::Label>(made.name);
        label.size = {240, 30};
        label.fontSize = 20;
        made.label = label;
      }
      remotes_.push_back(std::move(made));
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = remotes_.end() - 1;
    }
    const room::PoseTimeline::Drawn drawn = timeline.Sample(now, dt);
    it->drawn = drawn.position;
    if (it->model) {
      it->model->SetPosition(drawn.position);
      it->model->SetRotation(drawn.rotation);
    }
    if (it->label && camera) {
      const Vec3 above = drawn.position + Vec3(0, kNameHeight, 0);
      // A point behind the camera can also project onto the screen, so the label shows only when
      // its point lies more than 0.1 ahead along the view direction.
      const bool inFront = glm::dot(above - camera->Position(), camera->Forward()) > 0.1f;
      if (it->label->Object().ShownSelf() != inFront) it->label->Object().SetShown(inFront);
      if (inFront) {
        const Vec3 screen = camera->WorldToScreenPoint(above);
        it->label->SetScreenPosition({screen.x, screen.y});
      }
    }
  }
}

// Does nothing on an empty list, so DrawRemotes can call it on every frame outside a race.
void RoomSession::ClearRemotes() {
  for (Remote& r : remotes_) {
    if (r.model) GetScene().Destroy(*r.model);
    if (r.label) GetScene().Destroy(r.label->Object());
  }
  remotes_.clear();
}

std::string RoomSession::StatusText() const {
  if (!client_) return "";
  if (client_->GetStatus() != room::RoomClient::Status::Joined || !client_->HasRoom()) {
    return "Joining the room at " + client_->Address() + "...";
  }
  const room::RoomState& room = client_->Room();
  const room::PilotEntry* me = client_->Me();
  const std::string race = fmt::format("Race {}: {} at {}", room.race, room.track, room.place);
  switch (room.phase) {
    case Phase::Lobby:
      return race + (me && me->state == PilotState::Ready ? "\nReady: waiting for the others" : "\nPress Ready to race");
    case Phase::Countdown:
      // Rounds up to whole seconds: 2100 ms shows 3 and 1 ms still shows 1, so 0 appears only when
      // the time is up.
      return race + (me && me->state == PilotState::Ready ? fmt::format("\n{}", (room.remainingMs + 999) / 1000)
                                                          : "\nStarting: you fly in the next race");
    case Phase::Racing:
      // Place 0 marks a pilot who is not in the running race.
      return race + "\nRacing" + (me && me->place == 0 ? ": you fly in the next race" : "");
    case Phase::Results:
      return race + fmt::format("\nResults: the next race in {} s", (room.remainingMs + 999) / 1000);
  }
  return race;
}

std::string RoomSession::TableText(bool withPing) const {
  if (!client_ || !client_->HasRoom()) return "";
  const room::RoomState& room = client_->Room();
  std::vector<const room::PilotEntry*> order;
  for (const room::PilotEntry& p : room.pilots) order.push_back(&p);
  // The race's places first, then the pilots who wait for the next race.
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    // Place 0 sorts as 99, so places 2, 0, 1 come out as 1, 2, 0. The stable sort keeps pilots
    // without a place in the room's order.
    return (a->place == 0 ? 99 : a->place) < (b->place == 0 ? 99 : b->place);
  });
  std::string text;
  for (const room::PilotEntry* p : order) {
    if (!text.empty()) text += '\n';
    text += p->place ? fmt::format("{}. ", p->place) : std::string("-  ");
    text += p->name;
    text += "  ";
    // A negative time means no finish yet. This is tested first, so a pilot with a time shows it
    // whatever their state.
    if (p->time >= 0) {
      text += TimeText(p->time);
    } else if (p->state == PilotState::Flying || p->state == PilotState::Crashed) {
      // Shows the lap being flown, not the laps done: 0 done reads "lap 1/3". The minimum keeps 3
      // done from reading as lap 4.
      text += fmt::format("lap {}/{}", std::min<int>(p->laps + 1, 3), 3);
      if (p->gap >= 0) text += fmt::format("  +{:.2f}", p->gap);
      if (p->state == PilotState::Crashed) text += "  crashed";
    } else {
      text += room::PilotStateName(p->state);
    }
    if (withPing && p->state != PilotState::Left && p->state != PilotState::Lost) text += fmt::format("  {} ms", p->pingMs);
  }
  return text;
}
