/*
 * Builds small places out of scene objects and drives the running game through them. TestPlace
 * returns a template that creates its objects only when called with a parent. SetUp takes the
 * scene and controller pointers after the base set-up, so TrackAt depends on it. PassGate and
 * CrashIntoWall act on the drone, then run frames so the game reacts.
 */
#include "support/screens_fixture.h"

#include <chrono>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/physics/box_collider.h"
#include "platform/core/local_clock.h"
#include "platform/scene/scene.h"
#include "platform/io/url_opener.h"
#include "settings/player_stats.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/hole.h"
#include "world/in_work.h"
#include "world/start_position.h"

using platform::SceneObject;
using platform::Vec3;

namespace testsupport {

namespace {

Track& AddTrack(SceneObject& place, TrackKind kind, int position) {
  const std::string number = std::to_string(position);
  SceneObject& object = place.AddChild("Track" + number);
  Track* track = nullptr;
  switch (kind) {
    case TrackKind::Race: {
      CircuitRace& race = object.Add<CircuitRace>();
      SceneObject& gateObject = object.AddChild("Gate");
      gateObject.SetTag("Gate");
      gateObject.SetLocalPosition({0, 2, 10});
      Gate& gate = gateObject.Add<Gate>();
      // PassGate looks this child up by its name, so the two must stay the same.
      SceneObject& holeObject = gateObject.AddChild("Hole");
      holeObject.SetTag("Gate");
      holeObject.Add<platform::BoxCollider>(Vec3(2, 2, 0.6f), Vec3(0, 0, 0), true);
      holeObject.Add<Hole>().gate = gate;
      race.gates.emplace_back(gate);
      track = &race;
      break;
    }
    case TrackKind::Free: track = &object.Add<FreeFly>(); break;
    case TrackKind::Plug: track = &object.Add<InWork>(); break;
  }
  track->trackNumber = number;
  SceneObject& start = object.AddChild("Start");
  start.SetLocalPosition({0, 1, 0});
  start.Add<StartPosition>();
  return *track;
}

}  // namespace

platform::ObjectTemplate TestPlace(std::string name, std::vector<TrackKind> tracks) {
  // Name and kinds are captured by copy, because the template can be called after TestPlace has
  // returned.
  return [name, tracks](SceneObject& parent) -> SceneObject& {
    SceneObject& place = parent.AddChild(name);
    place.Add<FlyPlace>(name);
    SceneObject& ground = place.AddChild("Ground");
    // The box is 1 high and centred at -0.5, which puts its top at y = 0.
    ground.SetLocalPosition({0, -0.5f, 0});
    ground.Add<platform::BoxCollider>(Vec3(200, 1, 200));
    place.AddChild("mainMenuCamPosition").SetLocalPosition({0, 2, -5});
    for (std::size_t i = 0; i < tracks.size(); ++i) AddTrack(place, tracks[i], static_cast<int>(i) + 1);
    return place;
  };
}

std::vector<platform::ObjectTemplate> ScreensFixture::Places() {
  return {TestPlace("Meadow", {TrackKind::Race, TrackKind::Free, TrackKind::Plug})};
}

void ScreensFixture::BeforeBuild() {
  platform::UrlOpener::SetRecording(true);
  platform::UrlOpener::ClearOpenedAddresses();
}

void ScreensFixture::SetUp() {
  GameFixture::SetUp();
  // A fatal failure in the base set-up only returns from that function, so without this test the
  // lines below would run on a half-made game.
  if (HasFatalFailure()) return;
  scene = &GetScene();
  main = &Main();
  main->NewGameIsStart.Join([this] { ++newGames; });
}

void ScreensFixture::TearDown() {
  // Recording stays on until the game is torn down, so an address opened during that is not really
  // opened.
  GameFixture::TearDown();
  platform::UrlOpener::SetRecording(false);
  platform::UrlOpener::ClearOpenedAddresses();
}

Track& ScreensFixture::TrackAt(std::size_t index) { return *main->GetFlyPlaces().front()->Tracks.at(index); }

void ScreensFixture::PassGate(Gate& gate) {
  SceneObject& drone = Drone().Object();
  const Vec3 before = drone.Position();
  // Through the opening forwards: just behind its plane, then just past it.
  const SceneObject& hole = *gate.Object().FindChild("Hole");
  drone.SetPosition(hole.Position() - hole.Forward() * 0.1f);
  // Without a frame here the next SetPosition would replace this one before the game had seen the
  // drone behind the plane.
  Frames(1);
  drone.SetPosition(hole.Position() + hole.Forward() * 0.1f);
  Frames(1);
  drone.SetPosition(before);
  Frames(1);
}

int ScreensFixture::CrashIntoWall() {
  // The offset follows the world's x axis, so the wall is on the drone's right only while it still
  // faces along z.
  AddWall("Wall", Drone().Object().Position() + Vec3(0.2f, 0, 0), Vec3(0.1f, 20, 2));
  LeftStick().SetStikPosition({0, 1});
  int frames = 0;
  // If no propeller breaks, the loop ends after 60 frames and the expectation below fails.
  while (Props().PropsIsActive() && frames < 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_FALSE(Props().PropsIsActive()) << "no propeller broke against the wall";
  return frames;
}

void ScreensFixture::MakeRateScreenDue() {
  PlayerStats::SetFirstOpeningDate(platform::DateTime::FromLocalSeconds(
      platform::LocalClock::Now().ToLocalSeconds() - std::chrono::days(3)));
  PlayerStats::SetRateScreenAlreadyShown(0);
  PlayerStats::SetCurrentFlightTimeSec(30);
}

}  // namespace testsupport
