/*
 * Builds the whole game inside the test process, drives it by frames or physics steps, and hands
 * tests references into it. SetUp resets the process-wide state, fixes the date, starts the
 * controllers and then builds the scene; TearDown destroys the scene before resetting again.
 * Simulated time moves only through Frames: Step, SettleFrame and RealSeconds choose the frame
 * length or the number of frames and call it. The scene owns the clock and the probe, so the raw
 * pointers kept beside it last only as long as it does, and the accessors need a built game.
 */
#include "support/game_fixture.h"

#include "content/fixture_place.h"
#include "content/game_scene.h"
#include "content/place_loader.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/io/analytics.h"
#include "platform/physics/box_collider.h"
#include "platform/scene/camera.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/interface_layer.h"
#include "platform/core/local_clock.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/core/screen.h"
#include "platform/ui/slider.h"
#include "platform/scene/time.h"
#include "platform/ui/widget.h"
#include "world/area.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace testsupport {

using platform::Vec2;
using platform::Vec3;

std::vector<platform::ObjectTemplate> ShippedPlaces() {
  content::PlaceLoadResult loaded = content::LoadPlaces(DRONESIM_ASSET_DIR "/places");
  EXPECT_TRUE(loaded.Ok()) << loaded.error;
  return loaded.templates;
}

platform::ObjectTemplate PlaceFromJson(const std::string& text) {
  content::PlaceLoadResult parsed = content::ParsePlace(text, "test.json");
  EXPECT_TRUE(parsed.Ok()) << parsed.error;
  // EXPECT records a failure but carries on, so a refused file must leave here, before front() is
  // called on its templates.
  if (!parsed.Ok()) return {};
  return parsed.templates.front();
}

// Runs at both ends of a test, so one test's game, controllers, clock, screen size or stored
// settings don't reach the next.
void GameFixture::ResetProcessState() {
  content::ForgetGame();
  platform::GameControllers::Shutdown();  // also unplugs the virtual controllers
  platform::LocalClock::UseRealTime();
  platform::Screen::SetSize(1280, 720);
  platform::InterfaceLayer::SetScaleFactor(1);
  // The start-up check's thread has to be finished before the analytics are opened anew.
  platform::Analytics::WaitForDependencyCheck();
  platform::Analytics::OpenInMemory();
  platform::Analytics::SetCollectionEnabled(true);
  platform::Preferences::OpenInMemory();
}

void GameFixture::SetUp() {
  ResetProcessState();
  // Comes after the reset, which puts the real clock back.
  platform::LocalClock::SetFake(kToday);
  ASSERT_TRUE(platform::GameControllers::Init());
  BeforeBuild();
  // A failed ASSERT or a skip inside BeforeBuild returns only from BeforeBuild, so both are looked
  // for here before the costly build.
  if (HasFatalFailure() || IsSkipped() || !BuildsInSetUp()) return;
  places_ = Places();
  BuildGame();
}

void GameFixture::TearDown() {
  DestroyGame();
  ResetProcessState();
}

void GameFixture::BuildGame() {
  MakeGame();
  // FAIL in MakeGame leaves only that function; a null scene is how the failure shows here.
  if (!scene_) return;
  Frames(1);
  // The start-up check runs on a thread of its own; over here, it cannot race what a test counts.
  platform::Analytics::WaitForDependencyCheck();
}

void GameFixture::MakeGame() {
  if (places_.empty()) FAIL() << "no places to build the game on";
  auto clock = std::make_unique<platform::FixedFrameClock>(kFrameSeconds);
  // Taken before the move, which leaves the local pointer null.
  clock_ = clock.get();
  scene_ = std::make_unique<platform::Scene>(std::move(clock));
  main_ = &content::BuildGameScene(*scene_, places_);
  // Made after the game, so it starts, steps and updates after every one of the game's components.
  probe_ = &scene_->Create("TestProbe").Add<StepProbe>();
}

std::vector<platform::ObjectTemplate> GameFixture::Places() { return {content::FixturePlace()}; }

void GameFixture::BuildOn(std::vector<platform::ObjectTemplate> places) {
  if (scene_) DropGame();
  places_ = std::move(places);
  MakeGame();
}

// Harmless when nothing was built, as after a SetUp that stopped early.
void GameFixture::DestroyGame() {
  scene_.reset();
  main_ = nullptr;
  probe_ = nullptr;
  clock_ = nullptr;
}

void GameFixture::DropGame() {
  DestroyGame();
  content::ForgetGame();
}

void GameFixture::Rebuild() {
  DropGame();
  BuildGame();
}

// Both selections are in place before StartNewGame runs; the place is found by walking up from the
// track's own object.
void GameFixture::StartGame(Track& track) {
  Main().SelectedPlace = track.Object().GetInParents<FlyPlace>();
  Main().SelectedTrack = track;
  Main().StartNewGame();
  SettleFrame();
}

void GameFixture::StartFreeFlight() { StartGame(FreeFlightTrack()); }

void GameFixture::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    platform::GameControllers::Update();
    scene_->RunFrame();
  }
}

// Counts steps, not frames. Each frame is worth a quarter of a fixed step in game time: at scale
// 0.5 it lasts half a fixed step of real time, and 3 steps take about 12 frames. The length is
// worked out once, from the scale at the start.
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
    // The game can stop time during a frame; without this check the loop would never end. It
    // breaks rather than returns, so the frame time is still restored below.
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

void GameFixture::RealSeconds(double seconds) {
  // The small slack absorbs rounding: sixty frames of 1/60 s may add up to just under 1 s, which
  // would otherwise cost a 61st frame.
  const double end = platform::Time::RealTime() + seconds - 1e-9;
  while (platform::Time::RealTime() < end) Frames(1);
}

// Each slot holds one call, so setting it again replaces the last. The probe is made with the
// game, so a rebuild drops all three.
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

void GameFixture::Tap(const platform::Widget& widget) {
  ASSERT_TRUE(widget.Shown()) << widget.Object().Name() << " is hidden";
  const Vec2 centre = widget.ScreenRect().Centre();
  const platform::Widget* top = platform::InterfaceLayer::HitTest(*scene_, centre);
  ASSERT_EQ(top, &widget) << widget.Object().Name() << " is covered by " << (top ? top->Object().Name() : "nothing");
  Layer().PointerDown(1, centre);
  Layer().PointerUp(1, centre);
}

// The value becomes a fraction of the slider's width: with min 0, max 10, value 2.5 and a
// rectangle 200 wide at x 100, t is 0.25 and the press lands at x 150. The range must not be
// empty. Unlike in Tap, a failed hit test is recorded and the press still goes out.
void GameFixture::SlideTo(const platform::Slider& slider, float value) {
  const platform::Rect rect = slider.ScreenRect();
  const float t = (value - slider.min) / (slider.max - slider.min);
  const Vec2 point(rect.x + t * rect.width, rect.Centre().y);
  EXPECT_EQ(platform::InterfaceLayer::HitTest(*scene_, point), &slider) << slider.Object().Name();
  Layer().PointerDown(1, point);
  Layer().PointerUp(1, point);
}

ScreenController& GameFixture::Screens() { return *main_->screenController; }
platform::SceneObject* GameFixture::Current() { return Screens().Current(); }
platform::InterfaceLayer& GameFixture::Layer() { return scene_->Service<platform::InterfaceLayer>(); }
Quadrocopter& GameFixture::Drone() { return *main_->GetQuadrocopter(); }
platform::RigidBody& GameFixture::Body() { return *Drone().Body(); }
PropHealth& GameFixture::Props() { return *Drone().GetPropHealth(); }
MyInput& GameFixture::Router() { return *MyInput::Instance(); }
YawThrottleJoystick& GameFixture::LeftStick() { return *Router().JL; }
platform::OnScreenStick& GameFixture::RightStick() { return *Router().JR; }
platform::Camera& GameFixture::MenuCamera() { return *main_->_camera; }
platform::Camera& GameFixture::DroneCamera() { return *Drone().firstPersonCamera; }
Area& GameFixture::GetArea() { return *main_->_area; }
FlyPlace& GameFixture::Place() { return *main_->GetFlyPlaces().front(); }
// Uses the area's own list, which is filled in the first frame, so run one after BuildOn. An index
// out of range throws.
FlyPlace& GameFixture::Place(std::size_t index) { return *GetArea().FlyPlaces().at(index); }

std::size_t GameFixture::PlaceIndex(const std::string& placeName) {
  const std::vector<FlyPlace*> places = GetArea().FlyPlaces();
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i]->placeName == placeName) return i;
  }
  ADD_FAILURE() << "no place named " << placeName;
  // There is no index to return, so the throw ends the test body after the failure is recorded.
  throw std::runtime_error("no place named " + placeName);
}

std::vector<Track*> GameFixture::AllTracks() {
  std::vector<Track*> all;
  for (FlyPlace* place : GetArea().FlyPlaces()) all.insert(all.end(), place->Tracks.begin(), place->Tracks.end());
  return all;
}

// Relies on order: the first track of the first place counts as free flight, whichever places the
// game was built on.
Track& GameFixture::FreeFlightTrack() { return *Place().Tracks.front(); }
Vec3 GameFixture::StartPoint() { return FreeFlightTrack().StartPosition().Position(); }

}  // namespace testsupport
