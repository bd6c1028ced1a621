#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/scene/frame_clock.h"
#include "platform/core/math.h"
#include "platform/scene/object_template.h"
#include "platform/scene/scene.h"
#include "support/step_probe.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace platform {
class Camera;
class InterfaceLayer;
class OnScreenStick;
class RigidBody;
class Slider;
class Widget;
}  // namespace platform
class Area;
class MainController;
class MyInput;
class PropHealth;
class Quadrocopter;
class ScreenController;
class YawThrottleJoystick;

namespace testsupport {

/// The places the game ships with, as the program loads them; fails the test when they are refused.
std::vector<platform::ObjectTemplate> ShippedPlaces();

/// Parses a place file's text; fails the test when it is refused.
platform::ObjectTemplate PlaceFromJson(const std::string& text);

/// The whole game, built by the game's own scene set-up on one small fixture place (or on the
/// places Places gives), with the real physics and an in-memory preference store. Frames last
/// 1/60 s of real time, the local date stands still at kToday and the screen is 1280 x 720 at
/// interface scale 1. SetUp runs the first frame, which opens the main menu, and waits for the
/// analytics start-up check; TearDown puts every process-wide holder back as a fresh process has it.
class GameFixture : public testing::Test {
 protected:
  /// The date the local clock shows: a Sunday at noon.
  static constexpr platform::DateTime kToday{2024, 3, 10, 12, 0, 0};
  /// The real time a frame lasts, unless a test changes it on the clock.
  static constexpr double kFrameSeconds = 1.0 / 60;

  void SetUp() override;
  void TearDown() override;

  /// Runs after the store is emptied and before the game is built: store settings, a
  /// transmitter mapping or plug in a virtual controller here.
  virtual void BeforeBuild() {}

  /// The places the game is built with: the fixture place, unless a test needs others.
  virtual std::vector<platform::ObjectTemplate> Places();
  /// False for tests that choose their places one by one: SetUp then builds nothing, and the
  /// test builds the game with BuildOn.
  virtual bool BuildsInSetUp() { return true; }

  /// Builds the game on these places, in place of any game built before, on the same store. Runs
  /// no frame: the area makes its places in the first one.
  void BuildOn(std::vector<platform::ObjectTemplate> places);
  /// Destroys the game and builds it afresh on the same store and places (BeforeBuild is not run
  /// again).
  void Rebuild();

  /// Selects the track and its place and starts a game on it, as the track list's start button
  /// does, then runs a frame of no time, so that what the new game showed (the game screen and
  /// its sticks) has started.
  void StartGame(Track& track);
  /// StartGame on the fixture's free-flight track.
  void StartFreeFlight();

  /// Runs `count` frames of the clock's frame time, reading the controllers before each as the
  /// game's loop does.
  void Frames(int count);
  /// Runs exactly `count` physics steps, in short frames that hold at most one step each.
  /// Fails the test when the time scale is 0.
  void Step(int count);
  /// A frame with no time: starts what was shown since the last frame, runs no step.
  void SettleFrame();
  /// Runs frames until this much real time has gone by.
  void RealSeconds(double seconds);

  /// Calls `call` inside the next physics step, after the game's own step work (the input
  /// router has called the control law) and before the physics simulates it.
  void InNextStep(std::function<void()> call);
  /// The same in every step from now on; null stops it.
  void EveryStep(std::function<void()> call);
  /// Calls `call` in every frame after the drone's speed limit; null stops it.
  void EveryFrame(std::function<void()> call);

  /// Sets both sticks' input vectors as they are: left (yaw, vertical), right (roll, pitch).
  void SetSticks(const platform::Vec2& left, const platform::Vec2& right = {0, 0});
  /// The left stick's vertical input that the router reads as this throttle.
  static float StickForThrottle(float throttle) { return throttle * 2 - 1; }

  /// A static box on no body (a wall), placed now, with an optional tag.
  platform::SceneObject& AddWall(const std::string& name, const platform::Vec3& centre, const platform::Vec3& size,
                                 const std::string& tag = "");
  /// Places the drone in world space with no linear or angular velocity (does not raise
  /// Restarting, unlike GoToPosition).
  void PlaceAtRest(const platform::Vec3& position, const platform::Quat& rotation = platform::math::Identity());

  /// The first component T on the object of that name, shown or not.
  template <typename T>
  T& Find(std::string_view name) const {
    platform::SceneObject* object = scene_->FindIncludingHidden(name);
    EXPECT_NE(object, nullptr) << name;
    T* component = object ? object->Get<T>() : nullptr;
    EXPECT_NE(component, nullptr) << name;
    return *component;
  }
  /// A tap at the centre of the element, pressed and released through the pointer path as a
  /// player's. Fails the test, and taps nothing, when the element is hidden or something else
  /// is on top of it there.
  void Tap(const platform::Widget& widget);
  /// Drags a slider's knob to the place of `value` on its track.
  void SlideTo(const platform::Slider& slider, float value);

  platform::Scene& GetScene() { return *scene_; }
  platform::FixedFrameClock& Clock() { return *clock_; }
  MainController& Main() { return *main_; }
  ScreenController& Screens();
  /// The screen shown last.
  platform::SceneObject* Current();
  platform::InterfaceLayer& Layer();
  Quadrocopter& Drone();
  platform::RigidBody& Body();
  PropHealth& Props();
  MyInput& Router();
  YawThrottleJoystick& LeftStick();
  platform::OnScreenStick& RightStick();
  platform::Camera& MenuCamera();
  platform::Camera& DroneCamera();
  Area& GetArea();
  /// The first place.
  FlyPlace& Place();
  /// The place at this index, in the order the places were given.
  FlyPlace& Place(std::size_t index);
  /// Every track of every place.
  std::vector<Track*> AllTracks();
  /// The index of the place of that name; fails the test when there is none.
  std::size_t PlaceIndex(const std::string& placeName);
  /// The place's first track of kind T.
  template <typename T>
  T& TrackOf(std::size_t placeIndex) {
    for (Track* track : Place(placeIndex).Tracks) {
      if (auto* t = dynamic_cast<T*>(track)) return *t;
    }
    ADD_FAILURE() << "no such track in place " << placeIndex;
    throw std::runtime_error("no such track");
  }
  Track& FreeFlightTrack();
  /// The free-flight track's start marker, in world space.
  platform::Vec3 StartPoint();

 private:
  /// Builds the game on places_ and runs its first frame.
  void BuildGame();
  /// Builds the game on places_ and runs nothing.
  void MakeGame();
  void DestroyGame();
  /// Destroys the game and forgets what it left in the process-wide holders; the store stays.
  void DropGame();
  static void ResetProcessState();

  std::vector<platform::ObjectTemplate> places_;
  std::unique_ptr<platform::Scene> scene_;
  platform::FixedFrameClock* clock_ = nullptr;
  MainController* main_ = nullptr;
  StepProbe* probe_ = nullptr;
};

}  // namespace testsupport
