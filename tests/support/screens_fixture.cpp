#include "support/screens_fixture.h"

#include <chrono>

#include "content/game_scene.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/radio_controller_settings.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/analytics.h"
#include "platform/box_collider.h"
#include "platform/frame_clock.h"
#include "platform/interface_layer.h"
#include "platform/local_clock.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/screen.h"
#include "platform/url_opener.h"
#include "settings/player_settings.h"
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
  return [name, tracks](SceneObject& parent) -> SceneObject& {
    SceneObject& place = parent.AddChild(name);
    place.Add<FlyPlace>(name);
    SceneObject& ground = place.AddChild("Ground");
    ground.SetLocalPosition({0, -0.5f, 0});
    ground.Add<platform::BoxCollider>(Vec3(200, 1, 200));
    place.AddChild("mainMenuCamPosition").SetLocalPosition({0, 2, -5});
    for (std::size_t i = 0; i < tracks.size(); ++i) AddTrack(place, tracks[i], static_cast<int>(i) + 1);
    return place;
  };
}

ScreensFixture::ScreensFixture() = default;
ScreensFixture::~ScreensFixture() = default;

std::vector<platform::ObjectTemplate> ScreensFixture::Places() {
  return {TestPlace("Meadow", {TrackKind::Race, TrackKind::Free, TrackKind::Plug})};
}

void ScreensFixture::SetUp() {
  platform::Preferences::OpenInMemory();
  platform::Analytics::OpenInMemory();
  platform::LocalClock::SetFake({2024, 6, 12, 12, 0, 0});
  platform::UrlOpener::SetRecording(true);
  platform::UrlOpener::ClearOpenedAddresses();
  platform::Screen::SetSize(1280, 720);
  platform::InterfaceLayer::SetScaleFactor(1);
  PlayerStats::SetCurrentFlightTimeSec(0);

  scene = std::make_unique<platform::Scene>(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
  main = &content::BuildGameScene(*scene, Places());
  main->NewGameIsStart.Join([this] { ++newGames; });
  layer = &scene->Service<platform::InterfaceLayer>();
  scene->RunFrame();
  // Collection is enabled once the start-up check is through.
  platform::Analytics::WaitForDependencyCheck();
}

void ScreensFixture::TearDown() {
  scene.reset();
  platform::RoutineScheduler::Main().StopAll();
  PlayerSettings::ClearListeners();
  RadioControllerSettings::Reset();
  platform::LocalClock::UseRealTime();
  platform::UrlOpener::SetRecording(false);
  platform::UrlOpener::ClearOpenedAddresses();
  PlayerStats::SetCurrentFlightTimeSec(0);
  platform::Preferences::OpenInMemory();
  platform::Analytics::OpenInMemory();
}

ScreenController& ScreensFixture::Screens() const { return *main->screenController; }

SceneObject* ScreensFixture::Current() const { return Screens().Current(); }

Quadrocopter& ScreensFixture::Drone() const { return *main->GetQuadrocopter(); }

Track& ScreensFixture::TrackAt(std::size_t index) const { return *main->GetFlyPlaces().front()->Tracks.at(index); }

void ScreensFixture::Press(const platform::Widget& widget) {
  ASSERT_TRUE(widget.Shown()) << widget.Object().Name() << " is hidden";
  const platform::Vec2 centre = widget.ScreenRect().Centre();
  const platform::Widget* top = platform::InterfaceLayer::HitTest(*scene, centre);
  ASSERT_EQ(top, &widget) << widget.Object().Name() << " is covered by " << (top ? top->Object().Name() : "nothing");
  layer->PointerDown(1, centre);
  layer->PointerUp(1, centre);
}

void ScreensFixture::Frames(int count) { scene->RunFrames(count); }

void ScreensFixture::RealSeconds(double seconds) { scene->RunRealSeconds(seconds); }

void ScreensFixture::StartGame(Track& track) {
  main->SelectedTrack = track;
  main->StartNewGame();
  Frames(1);
}

void ScreensFixture::PassGate(Gate& gate) {
  SceneObject& drone = Drone().Object();
  const Vec3 before = drone.Position();
  drone.SetPosition(gate.Object().FindChild("Hole")->Position());
  Frames(1);
  drone.SetPosition(before);
  Frames(1);
}

int ScreensFixture::CrashIntoWall() {
  SceneObject& wall = scene->Create("Wall");
  wall.SetLocalPosition(Drone().Object().Position() + Vec3(0.2f, 0, 0));
  wall.Add<platform::BoxCollider>(Vec3(0.1f, 20, 2));
  MyInput::Instance()->JL->SetStikPosition({0, 1});
  int frames = 0;
  while (Drone().GetPropHealth()->PropsIsActive() && frames < 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_FALSE(Drone().GetPropHealth()->PropsIsActive()) << "no propeller broke against the wall";
  return frames;
}

void ScreensFixture::MakeRateScreenDue() {
  PlayerStats::SetFirstOpeningDate(platform::DateTime::FromLocalSeconds(
      platform::LocalClock::Now().ToLocalSeconds() - std::chrono::days(3)));
  PlayerStats::SetRateScreenAlreadyShown(0);
  PlayerStats::SetCurrentFlightTimeSec(30);
}

}  // namespace testsupport
