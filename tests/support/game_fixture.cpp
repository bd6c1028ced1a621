#include "support/game_fixture.h"

#include "content/fixture_place.h"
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
#include "platform/camera.h"
#include "platform/game_controllers.h"
#include "platform/local_clock.h"
#include "platform/preferences.h"
#include "platform/rigid_body.h"
#include "platform/routine.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace testsupport {

using platform::Vec2;
using platform::Vec3;

void GameFixture::ResetProcessState() {
  platform::RoutineScheduler::Main().StopAll();
  PlayerSettings::ClearListeners();
  RadioControllerSettings::Reset();
  PlayerStats::SetCurrentFlightTimeSec(0);
  platform::GameControllers::Shutdown();  // also unplugs the virtual controllers
  platform::LocalClock::UseRealTime();
  platform::Screen::SetSize(1280, 720);
  platform::Analytics::WaitForDependencyCheck();
  platform::Analytics::OpenInMemory();
  platform::Analytics::SetCollectionEnabled(true);
  platform::Preferences::OpenInMemory();
}

void GameFixture::SetUp() {
  ResetProcessState();
  platform::LocalClock::SetFake(kToday);
  ASSERT_TRUE(platform::GameControllers::Init());
  BeforeBuild();
  BuildGame();
}

void GameFixture::TearDown() {
  DestroyGame();
  ResetProcessState();
}

void GameFixture::BuildGame() {
  auto clock = std::make_unique<platform::FixedFrameClock>(1.0 / 60.0);
  clock_ = clock.get();
  scene_ = std::make_unique<platform::Scene>(std::move(clock));
  main_ = &content::BuildGameScene(*scene_, {content::FixturePlace()});
  // Made after the game, so it starts, steps and updates after every one of the game's components.
  probe_ = &scene_->Create("TestProbe").Add<StepProbe>();
  Frames(1);
}

void GameFixture::DestroyGame() {
  scene_.reset();
  main_ = nullptr;
  probe_ = nullptr;
  clock_ = nullptr;
}

void GameFixture::Rebuild() {
  DestroyGame();
  platform::RoutineScheduler::Main().StopAll();
  PlayerSettings::ClearListeners();
  RadioControllerSettings::Reset();
  PlayerStats::SetCurrentFlightTimeSec(0);
  BuildGame();
}

void GameFixture::StartFreeFlight() {
  Main().SelectedPlace = &Place();
  Main().SelectedTrack = &FreeFlightTrack();
  Main().StartNewGame();
  SettleFrame();
}

void GameFixture::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    platform::GameControllers::Update();
    scene_->RunFrame();
  }
}

void GameFixture::Step(int count) {
  if (!(platform::Time::Scale() > 0)) {
    ADD_FAILURE() << "Step() with the time scale at 0: no physics step would ever run";
    return;
  }
  const double saved = clock_->FrameSeconds();
  // A frame holds a step only once its game time adds up to a whole one, so frames much shorter
  // than a step never hold two.
  clock_->SetFrameSeconds(0.25 * platform::Time::kFixedStep / platform::Time::Scale());
  const std::uint64_t target = scene_->StepCount() + static_cast<std::uint64_t>(count);
  while (scene_->StepCount() < target) {
    if (!(platform::Time::Scale() > 0)) {
      ADD_FAILURE() << "the time scale fell to 0 with " << target - scene_->StepCount() << " steps to go";
      break;
    }
    Frames(1);
  }
  clock_->SetFrameSeconds(saved);
}

void GameFixture::SettleFrame() {
  const double saved = clock_->FrameSeconds();
  clock_->SetFrameSeconds(0);
  Frames(1);
  clock_->SetFrameSeconds(saved);
}

void GameFixture::InNextStep(std::function<void()> call) { probe_->once = std::move(call); }
void GameFixture::EveryStep(std::function<void()> call) { probe_->every = std::move(call); }
void GameFixture::EveryFrame(std::function<void()> call) { probe_->frame = std::move(call); }

void GameFixture::SetSticks(const Vec2& left, const Vec2& right) {
  LeftStick().SetInput(left);
  RightStick().SetInput(right);
}

platform::SceneObject& GameFixture::AddWall(const std::string& name, const Vec3& centre, const Vec3& size,
                                            const std::string& tag) {
  platform::SceneObject& wall = scene_->Create(name);
  wall.SetPosition(centre);
  wall.SetTag(tag);
  wall.Add<platform::BoxCollider>(size);
  return wall;
}

void GameFixture::PlaceAtRest(const Vec3& position, const platform::Quat& rotation) {
  Drone().Object().SetPosition(position);
  Drone().Object().SetRotation(rotation);
  Body().SetVelocity(Vec3(0, 0, 0));
  Body().SetAngularVelocity(Vec3(0, 0, 0));
}

ScreenController& GameFixture::Screens() { return *main_->screenController; }
Quadrocopter& GameFixture::Drone() { return *main_->GetQuadrocopter(); }
platform::RigidBody& GameFixture::Body() { return *Drone().Body(); }
PropHealth& GameFixture::Props() { return *Drone().GetPropHealth(); }
MyInput& GameFixture::Router() { return *MyInput::Instance(); }
YawThrottleJoystick& GameFixture::LeftStick() { return *Router().JL; }
platform::OnScreenStick& GameFixture::RightStick() { return *Router().JR; }
platform::Camera& GameFixture::MenuCamera() { return *main_->_camera; }
platform::Camera& GameFixture::DroneCamera() { return *Drone().firstPersonCamera; }
FlyPlace& GameFixture::Place() { return *main_->GetFlyPlaces().front(); }
Track& GameFixture::FreeFlightTrack() { return *Place().Tracks.front(); }
Vec3 GameFixture::StartPoint() { return FreeFlightTrack().StartPosition().Position(); }

}  // namespace testsupport
